#!/bin/sh
# check-squid.sh ZYPE-HOST ZYPE-RATINGS: a real Squid with zype-host as its
# external ACL helper denies the URLs of two blocked categories of a compiled
# database and lets the others through. Exit 77 (skipped) without squid/curl.
set -u
host=$1; ratings=$2
command -v squid >/dev/null 2>&1 && command -v curl >/dev/null 2>&1 || { echo "no squid or curl"; exit 77; }
# free_port and retry_port_start.
. "$(dirname "$0")/../../scripts/squid-lib.sh"
python=python3
work=$(mktemp -d); control="ratingdb-squid-$$.ini"; pid=; failed=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    if [ -n "$failed" ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
# Squid runs the helper as its own user, which may not reach the build tree (a
# clone under /root): the program and its libraries run from a copy.
bin=$work/bin
mkdir -p "$bin"
for f in "$host" "$(dirname "$host")"/libZypeUrlF.so "$(dirname "$host")"/Zidarir.dll "$(dirname "$host")"/ZyQelDbg.dll; do
    cp "$f" "$bin/" || { echo "FAIL: copy $f"; exit 1; }
done
host=$bin/$(basename "$host")
fail() { failed=1; printf 'FAIL: %s\n' "$1"; [ -f "$work/logs/cache.log" ] && tail -20 "$work/logs/cache.log"; exit 1; }

mkdir -p "$work/tree/gambling" "$work/tree/malware" "$work/tree/news"
printf 'gambling = 4A\nmalware = 27, level 1, score 10\nnews = 31\n' >"$work/tree/categories.map"
printf 'casino.example\n' >"$work/tree/gambling/domains"
printf 'evil.example\n' >"$work/tree/malware/domains"
printf '127.0.0.1\n' >"$work/tree/news/domains" # rated, not blocked
"$ratings" compile "$work/tree" "$work/policy.zrdb" >/dev/null || fail "compile"
printf '[Engine]\nDatabase=%s\nSnapshots=%s\n' "$work/policy.zrdb" "$work/logs/snapshots" >"$bin/$control"
"$(dirname "$0")/../../scripts/ratings-policy.sh" "$control" 01,02 \
    01=4A:gambling 02=27:malware 03=31:news >"$work/policy.desc"
# Squid runs as its own user: it reads the files and writes its logs.
mkdir -p "$work/logs"
chmod -R a+rX "$work"
chmod 1777 "$work/logs"
# The port was free when picked; another process may take it before Squid
# binds it, and the start is then tried again on a new one.
start_squid() {
    port=$(free_port)
    cat >"$work/squid.conf" <<CONF
http_port 127.0.0.1:$port
# Named here: the machine may have no name the resolver knows.
visible_hostname zype-test
pid_filename $work/logs/squid.pid
cache_log $work/logs/cache.log
access_log stdio:$work/logs/access.log
cache deny all
shutdown_lifetime 0 seconds
external_acl_type zype concurrency=10 %URI $host --config $work/policy.desc --squid-acl
acl zype_blocked external zype
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
    chmod a+r "$work/squid.conf"
    squid -N -f "$work/squid.conf" >"$work/squid.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "squid did not start on port $port (exit $?): $(cat "$work/squid.out")"
            pid=
            return 1
        fi
        sleep 0.1
    done
    echo "squid does not answer on port $port"
    return 1
}
retry_port_start 3 start_squid "$work/squid.out" "$work/logs/cache.log" ||
    fail "squid did not start"

code() { curl -s -o /dev/null -w '%{http_code}' -x "http://127.0.0.1:$port" "$1"; }
for url in http://www.casino.example/ http://evil.example/x/y; do
    [ "$(code "$url")" = 403 ] || fail "$url not denied"
done
# Not blocked: Squid tries to fetch it (and finds nothing listening), it does not deny it.
for url in http://127.0.0.1:1/ http://127.0.0.2:1/; do
    got=$(code "$url")
    [ "$got" != 403 ] || fail "$url denied"
done
grep -q 'TCP_DENIED/403 .* http://www.casino.example/' "$work/logs/access.log" || fail "access log"
echo "squid OK"
