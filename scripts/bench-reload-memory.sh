#!/bin/bash
# bench-reload-memory.sh [BIN_DIR] [POLICIES] [RELOADS]: the resident memory
# of zype-host --policies across reloads (not run by the test command).
# POLICIES policies (60), each with its own configuration, under Squid's
# external ACL; each reload is a hang-up followed by one request whose answer
# is awaited (the helper reloads before it answers). Prints VmRSS after the
# first answer and after every 50th reload and the last, and the disk the
# helper's library copies take in its temporary folder.
set -u
bin=${1:-build/linux/bin}
policies=${2:-60}
reloads=${3:-199}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
: >"$work/policies"
for p in $(seq 0 $((policies - 1))); do
    {
        printf '[main]\ndwMode = 0\n[whitelist]\n'
        for e in $(seq 0 49); do printf '*://ok%d.p%d.example/*\n' "$e" "$p"; done
        printf '[blacklist]\n'
        for e in $(seq 0 49); do printf '*.bad%d.p%d.example/*\n' "$e" "$p"; done
    } >"$work/p$p.conf"
    printf '[policy p%d]\nconfig = p%d.conf\nsources = 10.0.%d.0/24\n\n' "$p" "$p" "$p" >>"$work/policies"
done
rss() { awk '/^VmRSS/ { print $2 " kB" }' "/proc/$pid/status"; }
coproc HELPER { TMPDIR="$work/tmp" exec "$bin/zype-host" --policies "$work/policies" \
    --state-dir "$work/state" --squid-acl --format '%SRC %URI' 2>"$work/stderr"; }
pid=$HELPER_PID
ask() { # one request, its answer awaited
    printf '%s 10.0.%d.9 http://www.bad1.p%d.example/\n' "$1" "$(($1 % policies))" "$(($1 % policies))" >&"${HELPER[1]}"
    read -r -t 60 answer <&"${HELPER[0]}" || { echo "no answer (stderr: $work/stderr)"; cat "$work/stderr"; exit 1; }
}
ask 0
echo "started: $(rss) ($policies policies; copies $(du -sk "$work/tmp" | cut -f1) kB)"
for r in $(seq 1 "$reloads"); do
    kill -HUP "$pid"
    ask "$r"
    if [ $((r % 50)) -eq 0 ] || [ "$r" -eq "$reloads" ]; then echo "after $r reloads: $(rss)"; fi
done
case "$answer" in *OK*) ;; *) echo "unexpected answer: $answer"; exit 1 ;; esac
