#!/bin/sh
# Builds and tests every target: linux, asan, tsan (native) and windows (under
# Wine), then builds the fuzzers, replays their seed corpora and fuzzes each
# for a while under the sanitizers.
# Usage: scripts/test-all.sh [preset...]   (default: format linux squid asan tsan windows fuzz)
# "format" checks the sources against .clang-format (scripts/check-format.sh);
# "squid" runs scripts/e2e-squid.sh on the linux build (a real Squid on loopback).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
presets=${*:-format linux squid asan tsan windows fuzz}
fuzz_seconds=${ZYPE_FUZZ_SECONDS:-60}
fuzz_parallel=${ZYPE_FUZZ_PARALLEL:-3}

# The fuzz preset has no ctest suite. Every target first replays its seed
# corpus (fuzz/corpus/<target>/, failing on a crash), then fuzzes for
# ZYPE_FUZZ_SECONDS with its dictionary (fuzz/dict/<target>.dict) when there is
# one, on a scratch copy of the corpus under build/fuzz/work/<target>/ (the
# tree stays as it is), ZYPE_FUZZ_PARALLEL targets at a time. Each prints its
# executions; a crash leaves its input in the target's work folder.
fuzz_one() {
    name=$1
    fuzzer=build/fuzz/bin/$name
    work=build/fuzz/work/$name
    rm -rf "$work"
    mkdir -p "$work/corpus"
    log=$work/fuzz.log
    set -- -rss_limit_mb=4096 -max_len=4096 -artifact_prefix="$work/"
    if [ -d "fuzz/corpus/$name" ]; then
        if ! "$fuzzer" "$@" -runs=0 "fuzz/corpus/$name" >"$work/replay.log" 2>&1; then
            echo "--- $name: seed corpus replay FAILED"
            tail -50 "$work/replay.log"
            return 1
        fi
        cp -R "fuzz/corpus/$name/." "$work/corpus/"
    fi
    [ -f "fuzz/dict/$name.dict" ] && set -- "$@" -dict="fuzz/dict/$name.dict"
    if ! "$fuzzer" "$@" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
        "$work/corpus" >"$log" 2>&1; then
        echo "--- $name: FAILED after $(grep -o 'number_of_executed_units: [0-9]*' "$log" | cut -d' ' -f2) executions"
        tail -50 "$log"
        return 1
    fi
    runs=$(grep -o 'number_of_executed_units: [0-9]*' "$log" | cut -d' ' -f2 || true)
    echo "--- $name: ${runs:-?} executions in ${fuzz_seconds}s ($((${runs:-0} / fuzz_seconds))/s), corpus $(ls "$work/corpus" | wc -l)"
}

run_fuzzers() {
    # The scan targets load the stand-in libraries and write their control
    # files beside the fuzzers.
    ZYPE_BIN_DIR=$PWD/build/fuzz/bin
    export ZYPE_BIN_DIR
    status=0
    pids=""
    running=0
    for fuzzer in build/fuzz/bin/fuzz_*; do
        [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
        fuzz_one "$(basename "$fuzzer")" &
        pids="$pids $!"
        running=$((running + 1))
        if [ "$running" -ge "$fuzz_parallel" ]; then
            for pid in $pids; do wait "$pid" || status=1; done
            pids=""
            running=0
        fi
    done
    for pid in $pids; do wait "$pid" || status=1; done
    return $status
}
failed=""
for preset in $presets; do
    echo "=== $preset ==="
    if [ "$preset" = format ]; then
        if scripts/check-format.sh; then echo "=== format passed ==="; else
            echo "=== format FAILED ==="; failed="$failed format"; fi
        continue
    fi
    if [ "$preset" = squid ]; then
        # The real squidGuard against its import, on a small corpus.
        if scripts/e2e-squid.sh build/linux &&
           sh scripts/compare-squidguard.sh build/linux 20000 2000; then echo "=== squid passed ==="; else
            echo "=== squid FAILED ==="; failed="$failed squid"; fi
        continue
    fi
    if [ "$preset" = fuzz ]; then
        step="run_fuzzers"
    else
        step="ctest --preset $preset -j $jobs"
    fi
    if cmake --preset "$preset" >/dev/null &&
       cmake --build --preset "$preset" -j "$jobs" &&
       $step; then
        echo "=== $preset passed ==="
    else
        echo "=== $preset FAILED ==="
        failed="$failed $preset"
    fi
done
if [ -n "$failed" ]; then
    echo "failed presets:$failed"
    exit 1
fi
echo "all presets passed: $presets"
