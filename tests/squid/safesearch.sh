#!/bin/sh
# safesearch.sh BUILD_DIR: safe search and rewrite rules through a real Squid,
# the engines' names and their safe names mapped by Squid's hosts_file to
# origins of this check on loopback addresses of their own (a CA made here
# signs their certificates; no request leaves the machine). Policies by
# client address: staff (127.0.0.1) untouched, pupils (youtube strict) and
# seniors (youtube moderate) with safe search. Over HTTPS nothing is
# decrypted: a pupil's CONNECT is sent to the safe name, and the client sees
# the safe origin's certificate, valid for the name it asked. Over plain HTTP
# a search gets the engine's parameter, a video engine's URL the safe name.
# The words and the counter say "safe search". Then the same through a
# Squid that bumps every connection (squid-openssl), and a squidGuard
# configuration with rew blocks, imported, rewriting through Squid.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-safesearch"
command -v openssl >/dev/null 2>&1 || { echo "FAIL: openssl missing"; exit 1; }
origins_pid=""
trap 'squid_stop; [ -n "$origins_pid" ] && kill "$origins_pid" 2>/dev/null' EXIT INT TERM

# Loopback addresses of this run: engines .1, safe names .2 to .6, pupils .10, seniors .11.
net=$("$python" -c 'import random; print("127.%d.%d" % (random.randint(100, 250), random.randint(1, 250)))')
engine=$net.1; google=$net.2; bing=$net.3; ddg=$net.4; strict=$net.5; moderate=$net.6
pupil=$net.10; senior=$net.11
names="www.google.com www.google.co.uk www.google.de www.bing.com duckduckgo.com www.youtube.com
m.youtube.com youtubei.googleapis.com youtube.googleapis.com www.youtube-nocookie.com"
safe_names="forcesafesearch.google.com strict.bing.com safe.duckduckgo.com restrict.youtube.com
restrictmoderate.youtube.com"

# The CA and one certificate per origin, each valid for every engine's name
# (as the real safe hosts serve the engines' names), its organisation naming it.
certs=$work/etc/certs
mkdir -p "$certs"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=zype safe-search test CA" \
    -keyout "$certs/ca.key" -out "$certs/ca.pem" >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; exit 1; }
san=$(for n in $names $safe_names; do printf 'DNS:%s,' "$n"; done)
for pair in "$engine:engine" "$google:forcesafesearch" "$bing:strictbing" "$ddg:safeddg" \
            "$strict:restrict" "$moderate:restrictmoderate"; do
    address=${pair%%:*}; label=${pair#*:}
    openssl req -new -newkey rsa:2048 -nodes -subj "/O=origin $label/CN=$label.test" \
        -keyout "$certs/$address.key" -out "$certs/$address.csr" >>"$work/openssl.log" 2>&1 &&
    printf 'subjectAltName=%s\n' "${san%,}" >"$certs/$address.ext" &&
    openssl x509 -req -in "$certs/$address.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
        -CAcreateserial -days 2 -extfile "$certs/$address.ext" -out "$certs/$address.pem" \
        >>"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; exit 1; }
done

tls_port=$(free_port); http_port=$(free_port)
"$python" tests/squid/safesearch-origin.py "$certs" "$tls_port" "$http_port" "$work/var/origins.ready" \
    "$engine" "$google" "$bing" "$ddg" "$strict" "$moderate" >"$work/var/origins.log" 2>&1 &
origins_pid=$!
tries=0
until [ -s "$work/var/origins.ready" ]; do
    kill -0 "$origins_pid" 2>/dev/null || { cat "$work/var/origins.log"; echo "FAIL: the origins did not start"; exit 1; }
    tries=$((tries + 1)); [ $tries -lt 100 ] || { echo "FAIL: the origins did not start"; exit 1; }
    sleep 0.1
done

{
    printf '%s %s\n' "$engine" "$(echo $names)"
    printf '%s forcesafesearch.google.com\n%s strict.bing.com\n%s safe.duckduckgo.com\n' "$google" "$bing" "$ddg"
    printf '%s restrict.youtube.com\n%s restrictmoderate.youtube.com\n' "$strict" "$moderate"
    printf '%s old.example new.example\n' "$engine"
} >"$work/etc/hosts"

etc=$work/etc
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[blacklist]\n*://nothing.example/*\n' >"$etc/pass.conf"
cat >"$etc/policies" <<POLICIES
[policy pupils]
config = pass.conf
sources = $pupil
safe-search = on
youtube = strict

[policy seniors]
config = pass.conf
sources = $senior
safe-search = on
youtube = moderate

[policy staff]
config = pass.conf
POLICIES
"$helper" --check "$etc/policies" >"$work/check.out" 2>&1 || { fail "--check on the policy file"; cat "$work/check.out"; }
mkdir -p "$work/var/stats"

{ squid_conf_head; cat <<CONF
hosts_file $etc/hosts
logformat rewritten %rm %ru %>Hs note=%note
access_log stdio:$work/var/log/rewritten.log rewritten
url_rewrite_program $helper --policies $etc/policies --squid-rewrite --stats $work/var/stats --block-page $origin/blocked.html?u=%u
url_rewrite_children 2 startup=2 concurrency=5
http_access allow all
CONF
} >"$work/squid.conf"
echo ok >"$work/www/ok"
squid_start "$work/squid.conf" || exit 1

# https CLIENT NAME ORIGIN LABEL: through a CONNECT, CLIENT reaches ORIGIN for
# NAME, and curl accepts the certificate (the test CA's, valid for NAME) of
# the origin LABEL.
https() {
    out=$(curl -sS -v --cacert "$certs/ca.pem" -x "127.0.0.1:$proxy_port" --interface "$1" \
        --max-time 20 "https://$2:$tls_port/q" 2>"$work/curl.err")
    status=$?
    want="origin=$3 host=$2:$tls_port path=/q"
    [ $status = 0 ] && [ "$out" = "$want" ] ||
        { fail "$1 https://$2: curl $status, '$out', not '$want'"; sed 's/^/    /' "$work/curl.err" | grep -i 'subject\|error\|HTTP/' ; return; }
    grep -q "subject: .*O *= *origin $4\b" "$work/curl.err" ||
        fail "$1 https://$2: the certificate is not origin $4's: $(grep 'subject:' "$work/curl.err")"
}
for n in www.google.com www.google.co.uk www.google.de; do
    https 127.0.0.1 "$n" "$engine" engine
    https "$pupil" "$n" "$google" forcesafesearch
done
https 127.0.0.1 www.bing.com "$engine" engine
https "$pupil" www.bing.com "$bing" strictbing
https 127.0.0.1 duckduckgo.com "$engine" engine
https "$senior" duckduckgo.com "$ddg" safeddg
for n in www.youtube.com m.youtube.com youtubei.googleapis.com youtube.googleapis.com www.youtube-nocookie.com; do
    https 127.0.0.1 "$n" "$engine" engine
    https "$pupil" "$n" "$strict" restrict
    https "$senior" "$n" "$moderate" restrictmoderate
done
# Squid tunnelled to the safe name; the rewriter's words are the request's notes.
grep -q "^CONNECT forcesafesearch.google.com:$tls_port 200 note=.*policy%20pupils:%20safe%20search:%20www.google.com%20-%3E%20forcesafesearch.google.com" \
    "$work/var/log/rewritten.log" || fail "the access log does not show the CONNECT sent to forcesafesearch.google.com with its words"
grep -q "^CONNECT www.google.com:$tls_port 200 note=.*policy%20staff:%20no%20rule%20matched" "$work/var/log/rewritten.log" ||
    fail "the access log does not show staff's CONNECT to www.google.com"

# http CLIENT URL WANT: the line the origin answers CLIENT's plain request with.
http() {
    out=$(curl -sS -x "127.0.0.1:$proxy_port" --interface "$1" --max-time 20 "$2" 2>&1)
    [ "$out" = "$3" ] || fail "$1 $2: '$out', not '$3'"
}
g=www.google.com:$http_port
http "$pupil" "http://$g/search?q=cats&safe=off" "origin=$engine host=$g path=/search?q=cats&safe=active"
http 127.0.0.1 "http://$g/search?q=cats&safe=off" "origin=$engine host=$g path=/search?q=cats&safe=off"
http "$senior" "http://www.google.co.uk:$http_port/search?q=cats" "origin=$engine host=www.google.co.uk:$http_port path=/search?q=cats&safe=active"
http "$pupil" "http://www.bing.com:$http_port/search?q=cats&adlt=off" "origin=$engine host=www.bing.com:$http_port path=/search?q=cats&adlt=strict"
http 127.0.0.1 "http://www.bing.com:$http_port/search?q=cats" "origin=$engine host=www.bing.com:$http_port path=/search?q=cats"
http "$pupil" "http://duckduckgo.com:$http_port/?q=cats" "origin=$engine host=duckduckgo.com:$http_port path=/?q=cats&kp=1"
http "$pupil" "http://www.youtube.com:$http_port/watch?v=1" "origin=$strict host=restrict.youtube.com:$http_port path=/watch?v=1"
http "$senior" "http://www.youtube.com:$http_port/watch?v=1" "origin=$moderate host=restrictmoderate.youtube.com:$http_port path=/watch?v=1"
http 127.0.0.1 "http://www.youtube.com:$http_port/watch?v=1" "origin=$engine host=www.youtube.com:$http_port path=/watch?v=1"

# The counters: the helpers write them every 10 s; wait for the rewritten requests.
tries=0
until grep -hqs 'zype_requests_total{.*policy="pupils".*reason="safe_search".*verdict="pass"' "$work/var/stats"/*.prom; do
    tries=$((tries + 1))
    [ $tries -lt 150 ] || { fail "no zype_requests_total with reason safe_search in $work/var/stats"; break; }
    sleep 0.2
done
squid_stop

# Bumped HTTPS: the rewriter sees the CONNECT, then each decrypted request.
# The client trusts the test CA, which also signs Squid's minted certificates.
ssldb=$work/var/ssldb
/usr/lib/squid/security_file_certgen -c -s "$ssldb" -M 4MB >"$work/certgen.log" 2>&1 ||
    { cat "$work/certgen.log"; fail "security_file_certgen -c"; }
cat "$certs/ca.key" "$certs/ca.pem" >"$certs/squid-ca.pem"
sed -e "s#^http_port 127.0.0.1:$proxy_port\$#http_port 127.0.0.1:$proxy_port ssl-bump tls-cert=$certs/squid-ca.pem generate-host-certificates=on#" \
    "$work/squid.conf" >"$work/squid-bump.conf"
cat >>"$work/squid-bump.conf" <<CONF
sslcrtd_program /usr/lib/squid/security_file_certgen -s $ssldb -M 4MB
sslcrtd_children 2
tls_outgoing_options cafile=$certs/ca.pem
ssl_bump bump all
CONF
chown -R proxy "$ssldb"
: >"$work/var/log/rewritten.log"
squid_start "$work/squid-bump.conf" || exit 1
bumped() { # bumped CLIENT URL: the origin's line through a bumped connection
    curl -sS --cacert "$certs/ca.pem" -x "127.0.0.1:$proxy_port" --interface "$1" --max-time 20 "$2" 2>&1
}
# Squid 5.7 fetches a bumped request from its URL's host, not from the
# CONNECT's rewritten target: the engine's own origin, which the parameter
# holds to safe search; YouTube's URL goes to the safe name itself.
expect_bumped() { # expect_bumped CLIENT URL WANT
    got=$(bumped "$1" "$2")
    [ "$got" = "$3" ] || fail "bumped, $1 $2: '$got', not '$3'"
}
g=www.google.com:$tls_port
expect_bumped "$pupil" "https://$g/search?q=cats&safe=off" "origin=$engine host=$g path=/search?q=cats&safe=active"
expect_bumped 127.0.0.1 "https://$g/search?q=cats&safe=off" "origin=$engine host=$g path=/search?q=cats&safe=off"
expect_bumped "$pupil" "https://www.bing.com:$tls_port/search?q=cats" \
    "origin=$engine host=www.bing.com:$tls_port path=/search?q=cats&adlt=strict"
expect_bumped "$pupil" "https://www.youtube.com:$tls_port/watch?v=1" \
    "origin=$strict host=restrict.youtube.com:$tls_port path=/watch?v=1"
expect_bumped "$senior" "https://m.youtube.com:$tls_port/watch?v=1" \
    "origin=$moderate host=restrictmoderate.youtube.com:$tls_port path=/watch?v=1"
squid_stop

# squidGuard's rew blocks, imported: the rules rewrite for the policy that
# names them, a redirect rule answers a redirect; staff's acl names a rew
# block of its own, which (as in squidGuard) replaces the default's.
sg=$etc/squidguard
mkdir -p "$sg/db/none"
echo nothing.example >"$sg/db/none/domains"
cat >"$sg/squidGuard.conf" <<CONF
dbhome $sg/db
logdir $work/var/log

src staff {
    ip 127.0.0.1
}
dest none {
    domainlist none/domains
}
rew moved {
    s@^http://old\.example:([0-9]+)/@http://new.example:\1/@i
    s@/away/@/elsewhere/@r
}
rew kept {
    s@^http://kept\.example/@http://new.example/@
}
acl {
    staff {
        pass all
        rewrite kept
    }
    default {
        pass !none all
        rewrite moved
        redirect http://block.example/?u=%u
    }
}
CONF
"$work/inst/bin/zype-import-squidguard" "$sg/squidGuard.conf" "$etc/imported" >"$work/import.out" 2>&1 ||
    { cat "$work/import.out"; fail "import of rew blocks"; squid_result safesearch; }
{ squid_conf_head; printf 'hosts_file %s\n' "$etc/hosts"; grep -v '^#' "$etc/imported/squid.conf"
  printf 'http_access allow all\n'; } >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1
http "$pupil" "http://OLD.example:$http_port/x" "origin=$engine host=new.example:$http_port path=/x"
http 127.0.0.1 "http://old.example:$http_port/x" "origin=$engine host=old.example:$http_port path=/x"
got=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -x "127.0.0.1:$proxy_port" --interface "$pupil" \
    "http://old.example:$http_port/away/x")
# The first rule matches first: the host is rewritten, and so the second never applies.
[ "$got" = "200 " ] || fail "rule order: $got"
got=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -x "127.0.0.1:$proxy_port" --interface "$pupil" \
    "http://new.example:$http_port/away/x")
[ "$got" = "302 http://new.example:$http_port/elsewhere/x" ] || fail "the r flag: '$got', not a 302 to /elsewhere/x"
squid_result safesearch
