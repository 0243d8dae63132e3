#!/bin/sh
# e2e-squid.sh [BUILD_DIR]: zype-host as a helper of a real Squid on loopback.
# Installs squid and curl from Debian when missing, installs the build into a
# folder of its own, starts a loopback origin and a private Squid (own port,
# configuration, cache and log folders; no system service is touched), and
# checks through the proxy with curl: allowed 200, blacklisted 403, CONNECT to
# a blacklisted host denied, the url_rewrite_program redirect to the block page,
# a broken configuration at "squid -k reconfigure" leaving the old rules
# serving, a killed helper respawned, and 200 parallel requests with no wrong
# verdict. Everything it started is stopped by process id. Run as root (Squid
# drops to user proxy).
set -u
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/linux}" && pwd)
missing=""
[ -x /usr/sbin/squid ] || missing="squid"
command -v curl >/dev/null 2>&1 || missing="$missing curl"
command -v python3 >/dev/null 2>&1 || missing="$missing python3"
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q $missing
fi
[ -x /usr/bin/python3 ] && python=/usr/bin/python3 || python=python3
squid=/usr/sbin/squid

work=$build/squid-e2e
rm -rf "$work"
mkdir -p "$work/www" "$work/var/cache" "$work/var/log" "$work/etc"
cmake --install "$build" --prefix "$work/inst" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
helper=$work/inst/bin/zype-host

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The Debian package holds the same layout and owns its configuration file.
(cd "$build" && rm -f zype_*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) || fail "cpack -G DEB"
deb=$(ls "$build"/zype_*_amd64.deb 2>/dev/null | head -1)
if [ -n "$deb" ]; then
    listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
    for f in ./usr/bin/zype-host ./usr/lib/zype/libZypeUrlF.so ./usr/lib/zype/Zidarir.dll \
             ./usr/lib/zype/ZyQelDbg.dll ./etc/zype/zype.conf; do
        printf '%s\n' "$listing" | grep -qx "$f" || fail "the package lacks $f"
    done
    [ "$(dpkg-deb -I "$deb" conffiles)" = /etc/zype/zype.conf ] || fail "the package does not own /etc/zype/zype.conf as a configuration file"
fi

squid_pid=""; origin_pid=""
stop() {
    [ -n "$squid_pid" ] && kill "$squid_pid" 2>/dev/null && wait "$squid_pid" 2>/dev/null
    [ -n "$origin_pid" ] && kill "$origin_pid" 2>/dev/null && wait "$origin_pid" 2>/dev/null
    squid_pid=""; origin_pid=""
}
trap 'stop' EXIT INT TERM

free_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
proxy_port=$(free_port); origin_port=$(free_port)
while [ "$origin_port" = "$proxy_port" ]; do origin_port=$(free_port); done
origin=http://127.0.0.1:$origin_port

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
cat >"$work/squid.conf" <<CONF
http_port 127.0.0.1:$proxy_port
visible_hostname zype-e2e
cache_effective_user proxy
pid_filename $work/var/squid.pid
cache_log $work/var/log/cache.log
logformat zype %rm %ru %>Hs ea=%ea
access_log stdio:$work/var/log/access.log zype
cache_store_log none
coredump_dir $work/var/cache
cache deny all
cache_mem 8 MB
pinger_enable off
netdb_filename none
shutdown_lifetime 1 seconds
max_filedescriptors 4096
dns_timeout 5 seconds
external_acl_type zype ttl=0 negative_ttl=0 children-max=5 children-startup=5 concurrency=10 %URI $helper --config $work/etc/acl.conf --squid-acl
acl zype_blocked external zype
http_access deny zype_blocked
url_rewrite_program $helper --config $work/etc/rewrite.conf --squid-rewrite --block-page $origin/blocked.html?r=%r&u=%u
url_rewrite_children 3 startup=3 concurrency=10
http_access allow localhost
http_access deny all
CONF
# Squid's helpers run as proxy: they read everything and keep their last-good
# copies beside the configurations.
chown -R proxy "$work/var" "$work/etc"
chmod -R a+rX "$work"

status_of() { curl -s -o /dev/null -w '%{http_code}' -x "127.0.0.1:$proxy_port" "$@"; }

(cd "$work/www" && exec "$python" -m http.server --bind 127.0.0.1 "$origin_port" >"$work/var/origin.log" 2>&1) &
origin_pid=$!
"$squid" -N -f "$work/squid.conf" >"$work/var/squid.out" 2>&1 &
squid_pid=$!

wait_for_ok() { # up to ~30 s until an allowed request passes
    tries=0
    while [ "$(status_of "$origin/ok")" != 200 ]; do
        tries=$((tries + 1))
        if [ $tries -gt 150 ] || ! kill -0 "$squid_pid" 2>/dev/null; then
            echo "Squid did not serve; cache.log:"; tail -30 "$work/var/log/cache.log"; return 1
        fi
        sleep 0.2
    done
}
helpers() { # process ids of our Squid's zype-host helpers that serve configuration $1
    ps -eo pid=,ppid=,args= |
        awk -v p="$squid_pid" -v c="--config $1 " '$2 == p && index($0, "zype-host") && index($0, c) { print $1 }'
}
wait_for_ok || { stop; exit 1; }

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
wait_for_ok || { stop; exit 1; }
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

stop
if [ $failures -ne 0 ]; then
    echo "squid e2e: $failures failure(s); logs in $work/var/log"; exit 1
fi
echo "squid e2e OK (Squid on 127.0.0.1:$proxy_port, origin on $origin_port)"
