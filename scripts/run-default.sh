#!/bin/sh
# Builds the Linux library and the host program, then judges a few sample URLs
# under the program's embedded default configuration.
# Usage: scripts/run-default.sh [URL...]
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh native
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc 2>/dev/null || echo 2)" --target zype-host
if [ $# -eq 0 ]; then
    set -- http://good.example/welcome http://bad.example/page http://www.ads.example/banner \
        http://shop.example/photo.jpg http://news.example/today
fi
exec build/linux/bin/zype-host "$@"
