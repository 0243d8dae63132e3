#!/bin/sh
# compare-squidguard.sh [BUILD_DIR [DOMAINS [REQUESTS]]]: the decisions of the
# real squidGuard (Debian's squidguard) against those of its import through
# zype-import-squidguard and zype-host, on generated category folders of
# DOMAINS domains (default 1,000,000) and REQUESTS requests (default 20,000);
# prints the differences, classified, and the figures of both sides. Work
# folder: BUILD_DIR/compare-squidguard. Exit 1 below 99.9% equal decisions or
# with a difference of no named class.
set -eu
build=${1:-build/linux}
domains=${2:-1000000}
requests=${3:-20000}
if ! command -v squidGuard >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y squidguard python3 >/dev/null
fi
# Both sides read the same local time; fix it so that no zone's rules matter.
TZ=UTC
export TZ
exec python3 "$(dirname "$0")/compare-squidguard.py" "$build" "$build/compare-squidguard" \
    "$domains" "$requests"
