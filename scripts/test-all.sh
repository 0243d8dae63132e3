#!/bin/sh
# Builds and tests every target: linux, asan, tsan (native) and windows (under
# Wine), then builds the fuzzers and runs each briefly under the sanitizers.
# Usage: scripts/test-all.sh [preset...]   (default: linux squid asan tsan windows fuzz)
# "squid" runs scripts/e2e-squid.sh on the linux build (a real Squid on loopback).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
presets=${*:-linux squid asan tsan windows fuzz}
fuzz_seconds=${ZYPE_FUZZ_SECONDS:-20}

# The fuzz preset has no ctest suite: each target runs for a while on its own.
run_fuzzers() {
    for fuzzer in build/fuzz/bin/fuzz_*; do
        [ -x "$fuzzer" ] || continue
        echo "--- $(basename "$fuzzer") for ${fuzz_seconds}s"
        "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=0 \
            >"build/fuzz/$(basename "$fuzzer").log" 2>&1 || { tail -50 "build/fuzz/$(basename "$fuzzer").log"; return 1; }
    done
}
failed=""
for preset in $presets; do
    echo "=== $preset ==="
    if [ "$preset" = squid ]; then
        if scripts/e2e-squid.sh build/linux; then echo "=== squid passed ==="; else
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
