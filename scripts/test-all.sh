#!/bin/sh
# Builds and tests every target: linux, asan, tsan (native) and windows (under Wine).
# Usage: scripts/test-all.sh [preset...]   (default: linux asan tsan windows)
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
presets=${*:-linux asan tsan windows}
failed=""
for preset in $presets; do
    echo "=== $preset ==="
    if cmake --preset "$preset" >/dev/null &&
       cmake --build --preset "$preset" -j "$jobs" &&
       ctest --preset "$preset" -j "$jobs"; then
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
