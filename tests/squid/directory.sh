#!/bin/sh
# directory.sh BUILD_DIR: policies by directory group through a real Squid
# with basic authentication (basic_ldap_auth) against a slapd of its own on
# loopback (scripts/slapd-lib.sh): groupOfNames with the memberOf overlay, a
# posixGroup by memberUid named by its whole DN, a groupOfUniqueNames, the first policy that names
# one of a user's groups, a user in no group, a user taken out of a group
# (in force once the cached membership's lifetime is over); the directory
# stopped (cached users go on, users whose membership is no longer cached are
# not judged, never handed to the later, open policy; cache.log says once
# that it failed and once that it is back); the directory frozen (SIGSTOP:
# cached users and a policy by address answered without it); --check with a
# wrong bind password and with a group that does not exist; ldaps:// and
# StartTLS with the CA file that signed slapd's certificate, and refused with
# another CA.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
. scripts/slapd-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-directory"
ldap_auth=/usr/lib/squid/basic_ldap_auth
for need in "$ldap_auth" /usr/sbin/slapd /usr/bin/ldapmodify; do
    [ -x "$need" ] || { echo "FAIL: $need missing (scripts/install-deps.sh installs squid-openssl, slapd, ldap-utils)"; exit 1; }
done
# The password file must be the helper's own (proxy's) and owner-only: it
# lives outside the work folder, which squid_start opens to everyone.
secrets=$(mktemp -d /tmp/zype-ldap-secret.XXXXXX)
trap 'squid_stop; slapd_stop; rm -rf "$secrets"' EXIT INT TERM
slapd_tls=yes
slapd_prepare "$work/slapd" || exit 1
slapd_start || exit 1
echo "slapd at $slapd_uri"

echo ok >"$work/www/ok"
mkdir -p "$work/www/page"; echo page >"$work/www/page/x"
page=$origin/page/x
etc=$work/etc
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[blacklist]\n*://nothing.example/*\n' >"$etc/pass.conf"
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[blacklist]\nhttp://127.0.0.1:%s/page/*\n' \
    "$origin_port" >"$etc/block.conf"
printf 'proxy-pw\n' >"$secrets/ldap.secret"
printf 'wrong-pw\n' >"$secrets/wrong.secret"
chmod 700 "$secrets"; chmod 600 "$secrets"/*; chown -R proxy "$secrets"
policies() { # policies SECRET [GROUP [URI AND TLS LINES]]: the policy file
    cat <<POLICIES
[directory school]
uri = ${3:-$slapd_uri}
base = $slapd_base
bind-dn = cn=proxy,ou=services,$slapd_base
bind-password-file = $1
user-filter = (&(objectClass=inetOrgPerson)(uid=%u))
cache-seconds = 6
miss-seconds = 2
timeout-seconds = 3
retry-seconds = 1

[policy lab]
config = block.conf
sources = 127.0.0.7

[policy teachers]
config = pass.conf
directory = school
groups = teachers, cn=Staff, ou=Groups,$slapd_base, librarians${2:+, $2}

[policy pupils]
config = block.conf
directory = school
groups = pupils

[policy default]
config = pass.conf
POLICIES
}
policies "$secrets/ldap.secret" >"$etc/policies"

# --check binds and finds every group; a wrong password and a group that does
# not exist are errors with their reason. (Run as proxy, the password files' owner.)
check() { su -s /bin/sh proxy -c "$helper --check $1" >"$work/check.out" 2>&1; }
chmod -R a+rX "$work"
check "$etc/policies" || { fail "--check on the policy file"; cat "$work/check.out"; }
grep -q "directory school: $slapd_uri: bound" "$work/check.out" || fail "--check does not bind: $(cat "$work/check.out")"
policies "$secrets/wrong.secret" >"$etc/wrong.policies"
if check "$etc/wrong.policies"; then fail "--check passes a wrong bind password"; fi
grep -q "directory school (line 1): $slapd_uri: cannot bind: bind: Invalid credentials" "$work/check.out" ||
    fail "--check does not say the bind password is wrong: $(cat "$work/check.out")"
policies "$secrets/ldap.secret" "cn=ghosts,ou=groups,$slapd_base" | sed 's/^groups = pupils$/groups = pupils, wizards/' >"$etc/ghost.policies"
if check "$etc/ghost.policies"; then fail "--check passes groups that do not exist"; fi
for group in "cn=ghosts,ou=groups,dc=school,dc=example" wizards; do
    grep -q "group $group: no such group in directory school" "$work/check.out" ||
        fail "--check does not name the missing group $group: $(cat "$work/check.out")"
done
grep -q "group teachers\|group pupils" "$work/check.out" && fail "--check names a group that exists: $(cat "$work/check.out")"
# TLS: from the start and by StartTLS with slapd's CA; another CA is refused.
tls=$work/slapd
policies "$secrets/ldap.secret" "" "$slapd_tls_uri
ca-file = $tls/ca.pem" >"$etc/ldaps.policies"
policies "$secrets/ldap.secret" "" "$slapd_uri
start-tls = yes
ca-file = $tls/ca.pem" >"$etc/starttls.policies"
policies "$secrets/ldap.secret" "" "$slapd_tls_uri
ca-file = $tls/other-ca.pem" >"$etc/otherca.policies"
policies "$secrets/ldap.secret" "" "$slapd_uri
start-tls = yes
ca-file = $tls/other-ca.pem" >"$etc/otherca-starttls.policies"
chmod -R a+rX "$work"
for kind in ldaps starttls; do
    check "$etc/$kind.policies" || fail "--check over $kind with slapd's CA: $(cat "$work/check.out")"
done
got=$(su -s /bin/sh proxy -c "$helper --policies $etc/ldaps.policies --user pia $page" 2>&1)
case "$got" in "BLOCK policy pupils:"*) ;; *) fail "a look-up over ldaps:// answers '$got'" ;; esac
for kind in otherca otherca-starttls; do
    if check "$etc/$kind.policies"; then fail "--check over TLS passes a certificate of another CA ($kind)"; fi
    grep -q "cannot bind" "$work/check.out" || fail "--check does not say why TLS fails ($kind): $(cat "$work/check.out")"
    echo "$kind: $(grep "cannot bind" "$work/check.out")"
done

{ squid_conf_head; cat <<CONF
auth_param basic program $ldap_auth -v 3 -b ou=people,$slapd_base -u uid -h 127.0.0.1 -p $slapd_port
auth_param basic children 2
auth_param basic realm zype
auth_param basic credentialsttl 2 hours
strip_query_terms off
acl authenticated proxy_auth REQUIRED
acl start_check urlpath_regex ^/ok\$
external_acl_type zype ttl=0 negative_ttl=0 children-max=1 children-startup=1 concurrency=5 %SRC %un %URI $helper --policies $etc/policies --squid-acl --channel-ids --format %SRC,%un,%URI
acl zype_blocked external zype
http_access allow start_check
http_access deny !authenticated
http_access deny zype_blocked
http_access allow all
CONF
} >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1

log=$work/var/log/access.log
# expect STATUS WORDS WHAT CURL-ARGS...: the status, and the helper's words
# (%ea) in the access log line of this request, found by a mark in its URL.
n=0
expect() {
    want=$1; words=$2; what=$3; shift 3
    n=$((n + 1))
    got=$(status_of "$page?r$n" "$@")
    tries=0
    until grep -q "page/x?r$n " "$log" || [ $tries -ge 50 ]; do sleep 0.1; tries=$((tries + 1)); done
    line=$(grep "page/x?r$n " "$log")
    [ "$got" = "$want" ] || fail "$what: $got, not $want ($line)"
    case "$line" in *"$words"*) ;; *) fail "$what: the access log says '$line', not '$words'" ;; esac
}
teachers="ea=policy%20teachers"; pupils="ea=policy%20pupils"; default="ea=policy%20default"
# Not judged: BH, which Squid denies and logs without words (it names the
# reason in cache.log).
unavailable="403 ea=-"
expect 200 "$teachers" "a teacher gets the teachers' policy" -U tom:tom-pw
expect 403 "$pupils" "a pupil gets the pupils' policy" -U pia:pia-pw
expect 200 "$teachers" "a user in two groups gets the first policy naming one" -U bo:bo-pw
expect 200 "$teachers" "a posixGroup member (memberUid) gets the policy naming its DN" -U sam:sam-pw
expect 200 "$teachers" "a groupOfUniqueNames member (uniqueMember) gets the policy naming its cn" -U liv:liv-pw
expect 200 "$default" "a user in no group falls to the default" -U nils:nils-pw
expect 403 "ea=policy%20lab" "a policy by address decides before any group" --interface 127.0.0.7 -U nils:nils-pw
for name in una vic; do expect 403 "$pupils" "pupil $name" -U "$name:$name-pw"; done

# rex leaves the teachers: the cached membership serves until its lifetime
# (6 s) is over, then rex falls to the default.
expect 200 "$teachers" "rex, a teacher" -U rex:rex-pw
slapd_modify "dn: cn=teachers,ou=groups,$slapd_base
changetype: modify
delete: member
member: uid=rex,ou=people,$slapd_base" || fail "rex cannot be taken out of the teachers"
expect 200 "$teachers" "rex just taken out: still cached" -U rex:rex-pw
tries=0
while [ "$(status_of "$page?rex" -U rex:rex-pw)" = 200 ] && grep "page/x?rex " "$log" | tail -1 | grep -q "$teachers"; do
    tries=$((tries + 1)); [ $tries -lt 100 ] || break; sleep 0.2
done
expect 200 "$default" "rex, out of the teachers once the cache lifetime is over" -U rex:rex-pw

# The directory stopped. una's membership is no longer cached (6 s passed):
# not judged (BH: Squid denies) rather than given the open default.
expect 200 "$teachers" "tom, cached just before the directory stops" -U tom:tom-pw
slapd_stop
expect 200 "$teachers" "tom, cached, with the directory stopped" -U tom:tom-pw
expect 403 "$unavailable" "una, not cached, with the directory stopped" -U una:una-pw
expect 403 "$unavailable" "vic, not cached, with the directory stopped" -U vic:vic-pw
expect 403 "ea=policy%20lab" "the policy by address, with the directory stopped" --interface 127.0.0.7 -U nils:nils-pw
sleep 1.2 # past retry-seconds: the directory is asked again, and fails again
expect 403 "$unavailable" "una again, with the directory stopped" -U una:una-pw
cache_log=$work/var/log/cache.log
said=$(grep -c "zype-host: directory school unavailable" "$cache_log")
[ "$said" = 1 ] || fail "cache.log says $said times that the directory fails, not once"
grep -q "result=BH, notes={message: directory school unavailable: bind: Can't contact LDAP server" "$cache_log" ||
    fail "cache.log holds no BH naming the directory"
# The counters (SIGUSR1: to cache.log) count the failed look-ups: una, then
# una again after retry-seconds (vic came within them and asked nothing).
pid=$(ps -eo pid=,ppid=,args= | awk -v p="$squid_pid" '$2 == p && index($0, "zype-host") && index($0, "--squid-acl") { print $1 }')
kill -USR1 $pid
tries=0
until grep -q "^zype_directory_failures_total" "$cache_log" || [ $tries -ge 50 ]; do sleep 0.1; tries=$((tries + 1)); done
# (Squid asks again after a BH: a look-up of that may come after retry-seconds too.)
counted=$(sed -n "s/^zype_directory_failures_total{helper=\"$pid\"} //p" "$cache_log" | tail -1)
[ "${counted:-0}" -ge 2 ] 2>/dev/null ||
    fail "the counters do not count the failed look-ups: '$counted' ($(grep "^zype_directory_failures_total" "$cache_log"))"
slapd_start || exit 1
tries=0
until status_of "$page?back$tries" -U una:una-pw >/dev/null && grep "page/x?back$tries " "$log" | grep -q "$pupils"; do
    tries=$((tries + 1)); [ $tries -lt 50 ] || { fail "una is not judged once the directory is back"; break; }
    sleep 0.2
done
back=$(grep -c "zype-host: directory school answers again" "$cache_log")
[ "$back" = 1 ] || fail "cache.log says $back times that the directory is back, not once"

# The directory frozen: cached users and the policy by address are answered
# without it (a look-up would fail after the time-out and answer BH); a user
# not cached waits out the time-out and is not judged.
expect 403 "$pupils" "una, cached again" -U una:una-pw
expect 200 "$teachers" "tom, cached again" -U tom:tom-pw
kill -STOP "$slapd_pid"
expect 200 "$teachers" "tom, cached, with the directory frozen" -U tom:tom-pw
expect 403 "$pupils" "una, cached, with the directory frozen" -U una:una-pw
expect 403 "ea=policy%20lab" "the policy by address, with the directory frozen" --interface 127.0.0.7 -U nils:nils-pw
expect 403 "$unavailable" "pia, not cached, with the directory frozen" -U pia:pia-pw
kill -CONT "$slapd_pid"
squid_stop

# Rewrite mode with the directory stopped: a fresh helper has nothing cached,
# so a user whose policy needs the directory gets the block page saying the
# filter could not judge; the policy by address still judges. Squid first
# authenticates both users on a path it does not rewrite, while slapd runs.
echo blocked >"$work/www/blocked.html"; echo auth >"$work/www/auth.txt"
sed -e '/^external_acl_type/d' -e '/zype_blocked/d' "$work/squid.conf" >"$work/rewrite.conf"
printf 'acl auth_path urlpath_regex ^/auth.txt$\nurl_rewrite_access deny auth_path\n' >>"$work/rewrite.conf"
printf 'url_rewrite_program %s --policies %s --squid-rewrite --block-page %s\nurl_rewrite_children 1 startup=1 concurrency=5\n' \
    "$helper" "$etc/policies" "$origin/blocked.html?r=%r" >>"$work/rewrite.conf"
squid_start "$work/rewrite.conf" || exit 1
[ "$(status_of "$origin/auth.txt" -U tom:tom-pw)" = 200 ] || fail "rewrite mode: tom is not let in"
[ "$(status_of "$origin/auth.txt" --interface 127.0.0.7 -U nils:nils-pw)" = 200 ] || fail "rewrite mode: nils is not let in"
slapd_stop
redirect() { curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -x "127.0.0.1:$proxy_port" "$@"; }
got=$(redirect -U tom:tom-pw "$page?rw1")
case "$got" in
"302 $origin/blocked.html?r=filter%20unavailable") ;;
*) fail "rewrite mode, directory stopped: tom is answered '$got', not the block page saying the filter is unavailable" ;;
esac
got=$(redirect --interface 127.0.0.7 -U nils:nils-pw "$page?rw2")
case "$got" in
"302 $origin/blocked.html?r=blacklist") ;;
*) fail "rewrite mode, directory stopped: the policy by address answers '$got', not its own block" ;;
esac
grep -q "zype-host: directory school unavailable: bind: Can't contact LDAP server" "$work/var/log/cache.log" ||
    fail "rewrite mode: cache.log does not say the directory fails"

squid_result directory
