#!/bin/bash
# check-leftovers.sh BIN_DIR: what zype-host --policies leaves in its
# temporary folder. Each policy's library copy and the rating database's
# snapshot go when the helper ends at the end of its input or by SIGTERM; what
# a SIGKILL leaves is swept by the next helper's start, while that of a live
# helper stays. The user's private folder, made by hand open to others, is
# narrowed and used (one snapshot for all helpers).
set -u
bin=$1
work=$(mktemp -d)
failures=0
helpers=()
cleanup() {
    for p in "${helpers[@]}"; do kill -9 "$p" 2>/dev/null; done
    if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "work folder kept: $work"; fi
}
trap cleanup EXIT
fail() { printf 'FAIL: %s\n' "$1"; failures=$((failures + 1)); }
expect() { [ "$2" = "$3" ] || fail "$1: expected $2, got $3"; }

tmp="$work/tmp"
own="$tmp/zype-$(id -u)"
mkdir -p "$tmp" && mkdir -m 0755 "$own"
mkdir -p "$work/tree/gambling"
printf 'gambling = 4A\n' >"$work/tree/categories.map"
printf 'casino.example\n' >"$work/tree/gambling/domains"
"$bin/zype-ratings" compile "$work/tree" "$work/db.zrdb" >/dev/null || { echo "cannot compile"; exit 1; }
printf '[Engine]\nDatabase=%s\n' "$work/db.zrdb" >"$work/rating.ini"
for p in a b; do
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 1\ndwEnableCategoryChk = 1\nszBlockCategoryGroups = 01\nszZyufeInitArg1 = %s\n[categories]\n4A = Gambling\n[groups]\n01 = Leisure | 4A\n[groupvalues]\n1 = 01\n' \
        "$work/rating.ini" >"$work/$p.conf"
done
printf '[policy a]\nconfig = a.conf\nsources = 10.1.0.0/16\n[policy b]\nconfig = b.conf\n' >"$work/policies"

copies() { find "$own/copies" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
snapshots() { find "$own/ratings" -name '*.zrdb' 2>/dev/null | wc -l; }
# Starts a helper on the FIFO $work/in.N, answering into $work/out.N, and waits
# for its first answer: its copies and its snapshot are made by then.
start() {
    mkfifo "$work/in.$1"
    TMPDIR="$tmp" "$bin/zype-host" --policies "$work/policies" --state-dir "$work/state" \
        --squid-acl --format '%SRC %URI' <"$work/in.$1" >"$work/out.$1" 2>"$work/err.$1" &
    helpers+=($!)
    pid=$!
    exec {fd}>"$work/in.$1"
    eval "fd_$1=$fd"
    printf '1 10.1.0.1 http://www.casino.example/\n' >&"$fd"
    for _ in $(seq 600); do
        grep -q '^1 ' "$work/out.$1" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q '^1 OK message="policy a: category 4A Gambling' "$work/out.$1" ||
        fail "helper $1 answered: $(cat "$work/out.$1") (stderr: $(cat "$work/err.$1"))"
}
ended() { # ended PID: waits for the helper, at most 30 s
    for _ in $(seq 600); do kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null; return $?; }; sleep 0.05; done
    fail "helper $1 did not end"; return 1
}

start 1
p1=$pid
expect "private folder narrowed" 700 "$(stat -c %a "$own")"
expect "copies of a running helper" 2 "$(copies)"
expect "snapshots of a running helper" 1 "$(snapshots)"
start 2
p2=$pid
expect "one snapshot for two helpers" 1 "$(snapshots)"
kill -TERM "$p1"
ended "$p1"; expect "exit status after SIGTERM" 0 $?
expect "copies after one SIGTERM" 2 "$(copies)"
expect "the snapshot another helper uses stays" 1 "$(snapshots)"
kill -KILL "$p2"
ended "$p2"
expect "copies left by SIGKILL" 2 "$(copies)"
echo "left by SIGKILL: $(du -sk "$own" | cut -f1) kB in $own"
start 3
p3=$pid
expect "copies after a start swept the killed helper's" 2 "$(copies)"
expect "snapshots after the sweep" 1 "$(snapshots)"
eval "exec ${fd_3}>&-"
ended "$p3"; expect "exit status at the end of input" 0 $?
expect "copies after the last helper ended" 0 "$(copies)"
expect "snapshots after the last helper ended" 0 "$(snapshots)"
echo "left after the helpers ended: $(du -sk "$tmp" | cut -f1) kB in $tmp"

# Another user's folder in its place is refused, said in the helper's
# standard error (Squid's cache.log), and nothing is made in it.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    rm -rf "$own" && mkdir -m 0755 "$own" && chown nobody "$own"
    printf '1 10.1.0.1 http://www.casino.example/\n' |
        TMPDIR="$tmp" "$bin/zype-host" --policies "$work/policies" --state-dir "$work/state" \
            --squid-acl --format '%SRC %URI' >"$work/out.4" 2>"$work/err.4"
    grep -q "^1 BH message=\"policy a: the private folder $own cannot be used" "$work/out.4" ||
        fail "answer with another user's folder: $(cat "$work/out.4")"
    grep -q "zype-host: the private folder $own cannot be used" "$work/err.4" ||
        fail "no word of another user's folder: $(cat "$work/err.4")"
    # With one configuration (no copy) the rating library says so and rates
    # from its own copy of the database in memory.
    printf '1 http://www.casino.example/\n' |
        TMPDIR="$tmp" "$bin/zype-host" --config "$work/a.conf" --state-dir "$work/state" \
            --squid-acl --format '%URI' >"$work/out.5" 2>"$work/err.5"
    grep -q '^1 OK message="category 4A Gambling' "$work/out.5" ||
        fail "--config with another user's folder: $(cat "$work/out.5") $(cat "$work/err.5")"
    grep -q "Zidarir: WARNING: no private snapshot folder ($own is another user's" "$work/err.5" ||
        fail "no warning of the snapshot folder: $(cat "$work/err.5")"
    expect "nothing made in another user's folder" "" "$(ls -A "$own")"
    expect "another user's folder left as it was" 755 "$(stat -c %a "$own")"
fi
[ $failures -eq 0 ] && echo "check-leftovers: OK" && exit 0
echo "check-leftovers: $failures failure(s)"; exit 1
