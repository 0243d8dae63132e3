#!/bin/sh
# dblive.sh BUILD_DIR: the rating database changed under a running Squid's
# helpers. Requests for a blocked category flow without pause while the file
# is cut short with truncate, copied over in place by a larger database
# written slowly, and by a smaller one; then helpers start on a file cut short
# and it is mended. No helper dies, no request of a blocked category passes,
# and each new file is in force within 2 s of being complete.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-dblive"
ratings=$build/bin/zype-ratings
libdir=$work/inst/lib/zype
control=dblive.ini

# Databases of URL prefixes on the origin: /casino is gambling in all of them,
# /evil malware in a and c, /small only in b, /large only in c.
compile() { # compile NAME FILLER ENTRY...: ENTRY is folder:url
    name=$1; filler=$2; shift 2
    tree=$work/trees/$name
    mkdir -p "$tree/gambling" "$tree/malware" "$tree/filler"
    printf 'gambling = 4A\nmalware = 27\nfiller = 31\n' >"$tree/categories.map"
    : >"$tree/gambling/urls"; : >"$tree/malware/urls"
    for entry in "$@"; do
        echo "127.0.0.1/${entry#*:}" >>"$tree/${entry%%:*}/urls"
    done
    seq 1 "$filler" | sed 's/^/filler/; s/$/.example/' >"$tree/filler/domains"
    "$ratings" compile "$tree" "$work/db/$name.zrdb" >/dev/null || fail "compile $name"
}
mkdir -p "$work/db" "$work/trees"
compile a 2000 gambling:casino malware:evil
compile b 10 gambling:casino malware:small
compile c 200000 gambling:casino malware:evil malware:large
cp "$work/db/a.zrdb" "$work/db/live.zrdb"
live=$work/db/live.zrdb
printf '[Engine]\nDatabase=%s\nSnapshots=%s\n' "$live" "$work/var/snapshots" >"$libdir/$control"
scripts/ratings-policy.sh "$control" 01,02 01=4A:gambling 02=27:malware 03=31:filler \
    >"$work/etc/policy.desc"

echo ok >"$work/www/ok"
for d in casino evil small large; do mkdir -p "$work/www/$d"; echo "$d" >"$work/www/$d/x"; done
{ squid_conf_head; cat <<CONF
external_acl_type zype ttl=0 negative_ttl=0 children-max=4 children-startup=4 concurrency=10 %URI $helper --config $work/etc/policy.desc --squid-acl
acl zype_blocked external zype
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
} >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1
pids_before=$(helpers "$work/etc/policy.desc" | sort | tr '\n' ' ')
[ -n "$pids_before" ] || fail "no helper running"

# Three loops ask for the blocked /casino all along; any answer but 403 is a pass.
: >"$work/var/flow"
flow() {
    while [ ! -f "$work/var/stop" ]; do
        echo "$(status_of "$origin/casino/x")" >>"$work/var/flow"
    done
}
flows=""
for _ in 1 2 3; do flow & flows="$flows $!"; done

# state NAME: which database the helpers answer from, judged by the URLs it blocks.
blocked() { [ "$(status_of "$origin/$1/x")" = 403 ]; }
state() {
    e=n; s=n; l=n
    blocked evil && e=y; blocked small && s=y; blocked large && l=y
    case "$e$s$l" in ynn) echo a ;; nyn) echo b ;; yny) echo c ;; *) echo "mixed:$e$s$l" ;; esac
}
now_ms() { date +%s%3N; }
# expect NAME STEP: from the moment the file is complete, the helpers answer from
# NAME within 2 s, and every answer after those 2 s is NAME's.
expect() {
    done_at=$(now_ms); first=""
    while [ $(( $(now_ms) - done_at )) -lt 2000 ]; do
        [ -z "$first" ] && [ "$(state)" = "$1" ] && first=$(( $(now_ms) - done_at ))
        sleep 0.05
    done
    for _ in $(seq 1 12); do
        got=$(state); [ "$got" = "$1" ] || { fail "$2: answers from $got, not $1, 2 s after the file was complete"; break; }
    done
    echo "$2: database $1 in force after ${first:-?} ms"
}
# steady NAME STEP MS: for MS milliseconds every answer is still NAME's.
steady() {
    end=$(( $(now_ms) + $3 ))
    while [ "$(now_ms)" -lt "$end" ]; do
        got=$(state); [ "$got" = "$1" ] || { fail "$2: answers from $got while the file is incomplete, not $1"; return; }
    done
}

[ "$(state)" = a ] || fail "at start the helpers do not answer from database a: $(state)"

# 1. Cut short in place, left so for 1.5 s, then a smaller database copied over it.
truncate -s 100 "$live"
steady a "truncate" 1500
cp "$work/db/b.zrdb" "$live"
expect b "smaller cp after truncate"

# 2. A larger database copied in place, half of it written, a pause, then the rest.
size=$(stat -c %s "$work/db/c.zrdb"); half=$((size / 2))
{ head -c "$half" "$work/db/c.zrdb"; sleep 1.5; tail -c +$((half + 1)) "$work/db/c.zrdb"; } >"$live" &
writer=$!
sleep 0.3
steady b "larger cp under way" 1000
wait "$writer"
expect c "larger cp"

# 3. A smaller database copied over the larger one in place.
cp "$work/db/b.zrdb" "$live"
expect b "smaller cp"

touch "$work/var/stop"
for p in $flows; do wait "$p"; done
pids_after=$(helpers "$work/etc/policy.desc" | sort | tr '\n' ' ')
[ "$pids_after" = "$pids_before" ] || fail "helpers changed: $pids_before-> $pids_after"
total=$(wc -l <"$work/var/flow")
passed=$(grep -cv '^403$' "$work/var/flow")
echo "blocked requests during the changes: $total, answered other than 403: $passed"
[ "$total" -gt 50 ] || fail "only $total requests flowed"
[ "$passed" -eq 0 ] || fail "$passed requests for a blocked category were not denied"
grep -E 'exited|died|signal' "$work/var/log/cache.log" | grep -i zype && fail "cache.log reports a helper's end"

# 4. Helpers that start on a file cut short refuse to judge, and take the file
# once it is mended, with no reload.
truncate -s 100 "$live"
"$squid" -f "$work/squid.conf" -k reconfigure
tries=0
while [ "$(helpers "$work/etc/policy.desc" | sort | tr '\n' ' ')" = "$pids_before" ] && [ $tries -lt 50 ]; do
    tries=$((tries + 1)); sleep 0.2
done
sleep 1
got=$(status_of "$origin/casino/x"); [ "$got" != 200 ] || fail "a blocked URL passes while the database cannot be used"
got=$(status_of "$origin/ok"); [ "$got" != 200 ] || fail "helpers on a database cut short answer $got"
grep -q 'not loaded: truncated: 100 bytes' "$work/var/log/cache.log" || fail "cache.log lacks the reason of the failed start"
cp "$work/db/a.zrdb" "$live"
done_at=$(now_ms); first=""
while [ $(( $(now_ms) - done_at )) -lt 2000 ]; do
    [ "$(status_of "$origin/ok")" = 200 ] && { first=$(( $(now_ms) - done_at )); break; }
    sleep 0.05
done
sleep 0.5
[ -n "$first" ] || fail "the mended database is not in force within 2 s"
[ "$(state)" = a ] || fail "after the mended start the helpers answer from $(state), not a"
echo "mended at start: database a in force after ${first:-?} ms"
squid_result dblive
