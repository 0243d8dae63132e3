#!/bin/sh
# users.sh BUILD_DIR: user names through a real Squid with basic
# authentication (basic_ncsa_auth), chosen by a policy file. Squid 5.7 hands
# %un to the helper raw: blanks, quotes, '%' and bytes from 0x80 as they are.
# Each account gets the policy of exactly its own name: "ann%61" (whom
# basic_ncsa_auth lets in with anna's password, since it decodes the name it
# is given) and "anna " do not get anna's; "bob x", 'q"uote' and a UTF-8 name
# get theirs from a users file that writes them as they are; user 1001 of a
# helper without concurrency is a user, not a channel ID. Then the safe
# set-up of the README: the rewriter for the block page, an external ACL in
# adapted_http_access for the verdict; a rewriter killed with a request in
# flight lets Squid pass that request unchanged, which the ACL then denies.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-users"
ncsa=/usr/lib/squid/basic_ncsa_auth
[ -x "$ncsa" ] || { echo "FAIL: $ncsa missing (Debian's squid package holds it)"; exit 1; }

echo ok >"$work/www/ok"; echo blocked page >"$work/www/blocked.html"
mkdir -p "$work/www/page"; echo page >"$work/www/page/x"
page=$origin/page/x
etc=$work/etc
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[blacklist]\n*://nothing.example/*\n' >"$etc/pass.conf"
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[blacklist]\nhttp://127.0.0.1:%s/page/*\n' \
    "$origin_port" >"$etc/block.conf"
# Names as they are; a name with a blank or a quote in double quotes.
printf '# names as Squid authenticated them\n"bob x"\n"q\\"uote"\n\303\274n\303\257\n' >"$etc/odd.users"
cat >"$etc/policies" <<POLICIES
[policy anna]
config = pass.conf
users = anna, 1001

[policy odd]
config = pass.conf
users-file = odd.users

[policy default]
config = block.conf
POLICIES
"$helper" --check "$etc/policies" >"$work/check.out" 2>&1 || { fail "--check on the policy file"; cat "$work/check.out"; }

# The password file: name:hash, written with Python's crypt (SHA-512).
"$python" - "$etc/htpasswd" <<'PY' 2>/dev/null
import crypt, sys
users = {"anna": "anna-pw", "ann%61": "pct-pw", "anna ": "blank-pw", "bob x": "bob-pw", 'q"uote': "quote-pw",
         "\u00fcn\u00ef": "utf-pw", "1001": "num-pw"}
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for name, password in users.items():
        out.write(name + ":" + crypt.crypt(password, crypt.mksalt(crypt.METHOD_SHA512)) + "\n")
PY

{ squid_conf_head; cat <<CONF
auth_param basic program $ncsa $etc/htpasswd
auth_param basic children 2
auth_param basic realm zype
acl authenticated proxy_auth REQUIRED
acl plain_net src 127.0.0.7
acl start_check urlpath_regex ^/ok\$
external_acl_type zype ttl=0 negative_ttl=0 children-max=2 children-startup=2 concurrency=5 %SRC %un %URI $helper --policies $etc/policies --squid-acl --channel-ids --format %SRC,%un,%URI
external_acl_type zype_plain ttl=0 negative_ttl=0 children-max=1 children-startup=1 %un %URI $helper --policies $etc/policies --squid-acl --format %un,%URI
acl zype_blocked external zype
acl zype_plain_blocked external zype_plain
http_access allow start_check
http_access deny !authenticated
http_access deny plain_net zype_plain_blocked
http_access deny !plain_net zype_blocked
http_access allow all
CONF
} >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1

expect() { # expect STATUS WHAT CURL-ARGS...
    want=$1; what=$2; shift 2
    got=$(status_of "$page" "$@")
    [ "$got" = "$want" ] || fail "$what: $got, not $want"
}
expect 200 "anna gets her policy" -U anna:anna-pw
# Squid decodes the name of a Basic login and basic_ncsa_auth decodes it again:
# the login ann%2561 is the account ann%61, which Squid hands over raw.
expect 403 "the account ann%61 does not get anna's policy" -U 'ann%2561:pct-pw'
expect 403 "'anna ' (a blank at the end) does not get anna's policy" -U 'anna :blank-pw'
expect 200 "'bob x' (a blank inside) gets his policy from the users file" -U 'bob x:bob-pw'
expect 200 "'q\"uote' gets the policy of the users file" -U 'q"uote:quote-pw'
expect 200 "a UTF-8 name gets the policy of the users file" -U "$(printf '\303\274n\303\257'):utf-pw"
expect 200 "user 1001 of a helper without concurrency is a user" --interface 127.0.0.7 -U 1001:num-pw
expect 403 "user 1001's neighbour by the same helper gets the default" --interface 127.0.0.7 -U 'anna :blank-pw'
grep -q 'ea=policy%20anna:%20' "$work/var/log/access.log" || fail "access.log names no policy anna in %ea"
squid_stop

# The safe set-up: the rewriter sends a blocked request to the block page; the
# external ACL, asked after the rewrite, denies what reaches it unchanged.
rewrite_conf() { # rewrite_conf PROGRAM [ACL]: a squid.conf with the rewriter, and the ACL when asked
    squid_conf_head
    cat <<CONF
url_rewrite_program $1
url_rewrite_children 3 startup=0 idle=1 concurrency=5
CONF
    if [ -n "${2:-}" ]; then cat <<CONF
external_acl_type zype ttl=0 negative_ttl=0 children-max=1 children-startup=1 concurrency=5 %URI $helper --config $etc/block.conf --squid-acl --channel-ids
acl zype_blocked external zype
adapted_http_access deny zype_blocked
deny_info $origin/blocked.html?reason=%o zype_blocked
CONF
    fi
    echo "http_access allow localhost"
    echo "http_access deny all"
}
rewrite_conf "$helper --config $etc/block.conf --squid-rewrite --channel-ids --block-page $origin/blocked.html?r=%r" acl >"$work/safe.conf"
squid_start "$work/safe.conf" || exit 1
location=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -x "127.0.0.1:$proxy_port" "$page")
case "$location" in
"302 $origin/blocked.html?r"*) echo "the safe set-up answers a blocked request: $location" ;;
*) fail "the safe set-up does not redirect a blocked request to the block page: '$location'" ;;
esac
[ "$(status_of "$origin/ok")" = 200 ] || fail "the safe set-up blocks an allowed request"
squid_stop

# A rewriter that takes a request and dies before it answers: with the rewriter
# alone Squid passes the request; with the ACL after the rewrite it is denied.
cat >"$etc/stall.sh" <<'STALL'
#!/bin/sh
# Records its process id with each request line and never answers.
while IFS= read -r line; do printf '%s %s\n' "$$" "$line" >>"$1"; done
STALL
chmod +x "$etc/stall.sh"
for setup in alone acl; do
    taken=$work/var/taken.$setup
    rm -f "$taken"
    rewrite_conf "$etc/stall.sh $taken" "$([ $setup = acl ] && echo acl)" >"$work/stall-$setup.conf"
    # Squid serves its own check of the origin only through the rewriter: the
    # check request is the one that stalls, so start without waiting for it.
    accepting=$(grep -c "Accepting HTTP Socket" "$work/var/log/cache.log")
    "$squid" -N -f "$work/stall-$setup.conf" >"$work/var/squid-$setup.out" 2>&1 &
    squid_pid=$!
    tries=0
    until [ "$(grep -c "Accepting HTTP Socket" "$work/var/log/cache.log")" -gt "$accepting" ] ||
          [ $tries -ge 150 ]; do
        sleep 0.2; tries=$((tries + 1))
    done
    (cd "$work/www" && exec "$python" -m http.server --bind 127.0.0.1 "$origin_port" >>"$work/var/origin.log" 2>&1) &
    origin_pid=$!
    status_of "$page" --max-time 60 >"$work/var/status.$setup" &
    client=$!
    tries=0
    until [ -s "$taken" ] || [ $tries -ge 150 ]; do sleep 0.2; tries=$((tries + 1)); done
    if [ ! -s "$taken" ]; then
        fail "$setup: the rewriter never got the request (cache.log: $(tail -3 "$work/var/log/cache.log"))"
        kill "$client" 2>/dev/null
    else
        # The one rewriter that holds the request dies; Squid keeps the others.
        kill "$(head -1 "$taken" | cut -d' ' -f1)"
    fi
    wait "$client"
    got=$(cat "$work/var/status.$setup")
    if [ $setup = alone ]; then
        echo "a killed rewriter alone: the request in flight was answered $got (200: passed unchanged)"
    else
        [ "$got" = 302 ] || [ "$got" = 403 ] ||
            fail "a killed rewriter with the ACL after it: the request in flight was answered $got, not denied"
        echo "a killed rewriter with the ACL after it: the request in flight was answered $got"
    fi
    squid_stop
done

squid_result users
