#!/bin/sh
# e2e-squid.sh [BUILD_DIR]: zype-host as a helper of a real Squid on loopback.
# Installs squid and curl from Debian when missing, installs the build into a
# folder of its own, starts a loopback origin and a private Squid (own port,
# configuration, cache and log folders; no system service is touched), and
# checks through the proxy with curl: allowed 200, blacklisted 403, CONNECT to
# a blacklisted host denied, the url_rewrite_program redirect to the block page,
# a broken configuration at "squid -k reconfigure" leaving the old rules
# serving, a killed helper respawned, and 200 parallel requests with no wrong
# verdict. Then it runs every tests/squid/<topic>.sh BUILD_DIR, each with a
# Squid of its own (scripts/squid-lib.sh holds the shared pieces). Everything
# started is stopped by process id. Run as root (Squid drops to user proxy).
set -u
cd "$(dirname "$0")/.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-e2e"

# The Debian package holds the same layout and owns its configuration file.
(cd "$build" && rm -f zype_*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) || fail "cpack -G DEB"
deb=$(ls "$build"/zype_*_amd64.deb 2>/dev/null | head -1)
if [ -n "$deb" ]; then
    listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
    for f in ./usr/bin/zype-host ./usr/bin/zype-ratings ./usr/lib/zype/libZypeUrlF.so \
             ./usr/lib/zype/Zidarir.dll ./usr/lib/zype/ZyQelDbg.dll ./etc/zype/zype.conf \
             ./etc/zype/Zidarir.ini; do
        printf '%s\n' "$listing" | grep -qx "$f" || fail "the package lacks $f"
    done
    for f in /etc/zype/zype.conf /etc/zype/Zidarir.ini /etc/logrotate.d/zype; do
        dpkg-deb -I "$deb" conffiles | grep -qx "$f" || fail "the package does not own $f as a configuration file"
    done
fi

echo ok >"$work/www/ok"; echo blocked page >"$work/www/blocked.html"
mkdir -p "$work/www/blocked" "$work/www/rw-blocked"
echo secret >"$work/www/blocked/x"; echo secret >"$work/www/rw-blocked/x"

rules() { # rules FILE PATTERN...: a configuration that blocks the patterns
    file=$1; shift
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n' >"$file"
    printf '[groups]\n01 = Blocked | UD\n[blacklist]\n' >>"$file"
    printf '%s\n' "$@" >>"$file"
}
# The external ACL blocks one origin folder and one HTTPS site; the rewriter
# sends another folder to the block page.
rules "$work/etc/acl.conf" "http://127.0.0.1:$origin_port/blocked/*" '*://bad.example/*'
rules "$work/etc/rewrite.conf" "http://127.0.0.1:$origin_port/rw-blocked/*"
{ squid_conf_head; cat <<CONF
external_acl_type zype ttl=0 negative_ttl=0 children-max=5 children-startup=5 concurrency=10 %URI $helper --config $work/etc/acl.conf --squid-acl
acl zype_blocked external zype
http_access deny zype_blocked
url_rewrite_program $helper --config $work/etc/rewrite.conf --squid-rewrite --block-page $origin/blocked.html?r=%r&u=%u
url_rewrite_children 3 startup=3 concurrency=10
http_access allow localhost
http_access deny all
CONF
} >"$work/squid.conf"

squid_start "$work/squid.conf" || exit 1

[ "$(status_of "$origin/ok")" = 200 ] || fail "allowed request"
[ "$(status_of "$origin/blocked/x")" = 403 ] || fail "blacklisted request not 403"
connect=$(curl -s -o /dev/null -w '%{http_connect}' -x "127.0.0.1:$proxy_port" --max-time 10 https://bad.example/ 2>/dev/null)
[ "$connect" = 403 ] || fail "CONNECT to a blacklisted host answered $connect, not 403"
grep -q "^GET $origin/blocked/x 403 ea=blacklist\$" "$work/var/log/access.log" ||
    fail "%ea does not carry the words of a block"
grep -q "^GET $origin/ok 200 ea=no%20rule%20matched\$" "$work/var/log/access.log" ||
    fail "%ea does not carry the words of a pass"
grep -q "^CONNECT bad.example:443 403 ea=blacklist\$" "$work/var/log/access.log" ||
    fail "%ea does not carry the words of a blocked CONNECT"
location=$(curl -s -o /dev/null -w '%{redirect_url}' -x "127.0.0.1:$proxy_port" "$origin/rw-blocked/x")
case "$location" in
"$origin/blocked.html?r=blacklist&u=http%3A%2F%2F127.0.0.1%3A$origin_port%2Frw-blocked%2Fx") ;;
*) fail "rewrite redirect went to '$location'" ;;
esac
page=$(curl -s -L -x "127.0.0.1:$proxy_port" "$origin/rw-blocked/x")
[ "$page" = "blocked page" ] || fail "the block page was not served ($page)"
[ "$(status_of "$origin/rw-ok")" = 404 ] || fail "a pass of the rewriter changed the request"

# A broken configuration at reconfigure: the old rules keep serving.
cp "$work/etc/acl.conf" "$work/etc/acl.conf.good"
printf '[main]\ndwMode = zero\n' >"$work/etc/acl.conf"
"$squid" -f "$work/squid.conf" -k reconfigure || kill -HUP "$squid_pid"
sleep 1
wait_for_ok || exit 1
[ "$(status_of "$origin/blocked/x")" = 403 ] || fail "a broken reconfigure let a blacklisted request through"
[ "$(status_of "$origin/ok")" = 200 ] || fail "a broken reconfigure blocked an allowed request"
grep -q "does not load; serving the last configuration that loaded" "$work/var/log/cache.log" ||
    fail "cache.log does not say that the last-good copy serves"
cp "$work/etc/acl.conf.good" "$work/etc/acl.conf"

# A killed helper is respawned and nothing is answered wrongly meanwhile.
victim=$(helpers "$work/etc/acl.conf" | head -1)
if [ -z "$victim" ]; then
    fail "no helper process found"
else
    kill "$victim"
    [ "$(status_of "$origin/blocked/x")" = 403 ] || fail "blocked after a helper was killed"
    [ "$(status_of "$origin/ok")" = 200 ] || fail "allowed after a helper was killed"
    tries=0
    while [ "$(helpers "$work/etc/acl.conf" | wc -l)" -lt 5 ] && [ $tries -lt 100 ]; do
        status_of "$origin/ok?respawn=$tries" >/dev/null; sleep 0.1; tries=$((tries + 1))
    done
    helpers "$work/etc/acl.conf" | grep -qx "$victim" && fail "the killed helper is still listed"
    [ "$(helpers "$work/etc/acl.conf" | wc -l)" -eq 5 ] || fail "the killed helper was not respawned"
fi

# 200 parallel requests, half of them blocked.
i=0; : >"$work/urls"
while [ $i -lt 100 ]; do
    printf '%s/ok?%d 200\n%s/blocked/x?%d 403\n' "$origin" $i "$origin" $i >>"$work/urls"
    i=$((i + 1))
done
export proxy_port
xargs -P 50 -L 1 sh -c 'got=$(curl -s -o /dev/null -w "%{http_code}" -x "127.0.0.1:$proxy_port" "$0"); [ "$got" = "$1" ] || echo "wrong: $0 $got"' <"$work/urls" >"$work/wrong"
[ -s "$work/wrong" ] && fail "parallel requests: $(wc -l <"$work/wrong") wrong verdicts: $(head -3 "$work/wrong")"

squid_stop
# Each topic's own checks, each with a Squid of its own.
for topic in tests/squid/*.sh; do
    [ -f "$topic" ] || continue
    echo "--- $topic"
    sh "$topic" "$build" || fail "$topic"
done
squid_result "squid e2e"
