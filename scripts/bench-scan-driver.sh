#!/bin/sh
# bench-scan-driver.sh [BIN_DIR] [ROUNDS]: the scan of a URL on neither list
# of 500 + 500 entries, timed by an outside driver (bench/driver) in the two
# shapes a host meets: the filter library with the debug library beside it,
# switched off by "ZyProxy.ini", and the filter library alone. Each shape is
# a folder of its own, laid out here as a package lays it out; the two run in
# turn, ROUNDS (5) times, and each line is one run's median and lowest time
# per scan over its batches. Not part of the test command.
set -eu
bin=$(cd "${1:-build/linux/bin}" && pwd)
rounds=${2:-5}
driver=$bin/scan_driver
[ -x "$driver" ] || { echo "build $bin first (scan_driver missing)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zype-scan-driver.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/dbglib1" "$work/dbglib0"
for d in dbglib1 dbglib0; do
    cp "$bin/libZypeUrlF.so" "$bin/Zidarir.dll" "$work/$d/"
    printf '[InteractiveSession]\nEnable=0\n[ServiceSession]\nEnable=0\n' >"$work/$d/ZyProxy.ini"
done
cp "$bin/ZyQelDbg.dll" "$work/dbglib1/"
for r in $(seq "$rounds"); do
    for d in dbglib0 dbglib1; do
        echo "$d $("${ZYPE_DRIVER_PREFIX:-env}" "$driver" "$work/$d")"
    done
done
