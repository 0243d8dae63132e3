#!/bin/sh
# bench-blocked-log.sh [BUILD_DIR] [REQUESTS]: the cost of --blocked-log.
# Pipes REQUESTS (default 100,000) URLs that a blacklist entry blocks through
# zype-host on standard input, with and without --blocked-log, and prints the
# median wall time of five runs of each and, with strace, the system calls of
# one logged run (write and getpid: the log's own).
set -eu
build=${1:-build/linux}
requests=${2:-100000}
program=$build/bin/zype-host
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n[groups]\n01 = Blocked | UD\n[blacklist]\n*://bad.example/*\n' >"$work/block.conf"
awk -v n="$requests" 'BEGIN { for (i = 1; i <= n; i++) printf "http://bad.example/p%d\n", i }' >"$work/urls"
median() { # median ARGS...: the median wall time of five runs, in seconds
    for _ in 1 2 3 4 5; do
        rm -f "$work/blocked.log"
        /usr/bin/time -f %e "$@" <"$work/urls" 2>&1 >/dev/null | tail -1
    done | sort -n | sed -n 3p
}
echo "without the log: $(median "$program" --config "$work/block.conf") s"
echo "with the log:    $(median "$program" --config "$work/block.conf" --blocked-log "$work/blocked.log") s"
[ "$(wc -l <"$work/blocked.log")" -eq "$requests" ] || echo "the log has $(wc -l <"$work/blocked.log") lines, not $requests"
if command -v strace >/dev/null 2>&1; then
    strace -f -c -o "$work/calls" "$program" --config "$work/block.conf" \
        --blocked-log "$work/blocked.log" <"$work/urls" >/dev/null
    awk '$NF == "write" || $NF == "getpid" { print "  " $NF ": " $(NF - 1) " calls" }' "$work/calls"
fi
