#!/bin/sh
# check-exit.sh HOST BIN_DIR [RUNNER...]: a host process ends while eight of
# its threads scan, without ZypeExit, in each way a process ends (exit(0), a
# return from main and, on Windows, ExitProcess(0)), with the debug library
# beside the engine switched off and on, and without it. Each case passes when
# the process, once it said it ends, is gone within 2 s with status 0; still
# running then (it is killed), ended by a signal or any other status fails.
# ZYPE_EXIT_LIMIT_S sets another limit in whole seconds (a sanitized host
# takes longer to give its shadow memory back to the system).
# ZYPE_EXIT_RETRIES: how often a case that is still running at the limit runs
# again before it fails (Wine 8.0 now and then stops inside its own ExitProcess
# after killing a thread that held one of its locks, the unchanged engine and
# a host without the debug library alike; a hang of the engine's own, as when
# its exit waited for threads the system had stopped, is there at every run).
# A signal or a wrong status fails at once.
set -u
host=$1; bin=$2; shift 2
# A thread-sanitized host would sleep a second at its end by default.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}atexit_sleep_ms=0"
# The host ends on purpose without freeing what its threads hold.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
limit=${ZYPE_EXIT_LIMIT_S:-2}
retries=${ZYPE_EXIT_RETRIES:-0}
failures=0
cases=0
native=yes
[ $# -gt 0 ] && native=""
modes="exit return"
[ -z "$native" ] && modes="exit return system"

# A path as the program sees it (Wine reaches the Unix root through Z:).
path() { if [ -n "$native" ]; then printf '%s' "$1"; else printf 'Z:%s' "$1"; fi; }

# A folder as the package lays it out: the engine with its peers beside it.
engine=libZypeUrlF.so
[ -f "$bin/$engine" ] || engine=ZypeUrlF.dll
folder() { # folder NAME DEBUG(off|on|none)
    dir=$work/$1
    mkdir -p "$dir/logs"
    cp "$bin/$engine" "$bin/Zidarir.dll" "$dir/"
    [ "$2" = none ] && return
    cp "$bin/ZyQelDbg.dll" "$dir/"
    enable=0
    [ "$2" = on ] && enable=1
    for section in InteractiveSession ServiceSession; do
        printf '[%s]\r\nEnable=%s\r\nLevel=273\r\nLogFolder=%s\r\n' \
            "$section" "$enable" "$(path "$dir/logs/")"
    done >"$dir/ZyProxy.ini"
}

# Running, and not only a child that ended and waits to be reaped.
alive() { [ -r "/proc/$1/stat" ] && ! grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

fail() { printf 'FAIL: %s: %s\n' "$1" "$2"; failures=$((failures + 1)); }

# run_case NAME MODE FOLDER: 0 when it passed, 1 when it failed, 2 when it was
# still running at the limit (not yet counted as failed)
run_once() {
    out=$work/$1.out
    : >"$out"
    ${runner:+$runner} "$host" "$2" "$(path "$3")" >"$out" 2>"$work/$1.err" </dev/null &
    pid=$!
    waited=0 # tenths of a second
    while ! grep -q ending "$out" 2>/dev/null && alive "$pid" && [ $waited -lt 600 ]; do
        sleep 0.1; waited=$((waited + 1))
    done
    if ! grep -q ending "$out"; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        fail "$1" "the host never reached its end: $(tr '\n' ' ' <"$work/$1.err")"
        return 1
    fi
    waited=0 # hundredths of a second
    while alive "$pid" && [ $waited -lt $((limit * 100)) ]; do
        sleep 0.02; waited=$((waited + 2))
    done
    if alive "$pid"; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 2
    fi
    wait "$pid"
    status=$?
    [ $status -eq 0 ] && return 0
    fail "$1" "ended with status $status $(tr '\n' ' ' <"$work/$1.err" | cut -c1-300)"
    return 1
}

run_case() {
    cases=$((cases + 1))
    tries=0
    while :; do
        run_once "$@"
        result=$?
        [ $result -ne 2 ] && return
        if [ $tries -ge "$retries" ]; then
            fail "$1" "still running $limit s after it began to end"
            return
        fi
        tries=$((tries + 1))
        printf 'NOTE: %s: still running %s s after it began to end; again\n' "$1" "$limit"
    done
}



runner="$*"
for debug in off on none; do
    folder "$debug" "$debug"
    for mode in $modes; do
        run_case "$mode-debug-$debug" "$mode" "$work/$debug"
    done
done
printf '%d passed, %d failed\n' $((cases - failures)) "$failures"
[ $failures -eq 0 ]
