#!/bin/sh
# Runs one benchmark program of two builds alternately, benchmark by benchmark,
# so that both see the same load of a shared machine, and prints each figure of
# the second build beside the first with their ratio.
#   scripts/bench-side-by-side.sh BEFORE_BIN AFTER_BIN FILTER [MIN_TIME]
# BEFORE_BIN and AFTER_BIN are bench_* programs (each beside its own engine).
set -eu
before=$1
after=$2
filter=$3
minTime=${4:-0.3}
names=$("$after" --benchmark_list_tests --benchmark_filter="$filter")
for name in $names; do
    exact="^$(printf '%s' "$name" | sed 's/[][().*+?^$|\\]/\\&/g')\$"
    b=$("$before" --benchmark_filter="$exact" --benchmark_min_time="$minTime" --benchmark_format=csv 2>/dev/null | tail -n +2 | tail -1 || true)
    a=$("$after" --benchmark_filter="$exact" --benchmark_min_time="$minTime" --benchmark_format=csv 2>/dev/null | tail -n +2 | tail -1 || true)
    printf '%s\n  before %s\n  after  %s\n' "$name" "${b:-(none)}" "${a:-(none)}"
done
