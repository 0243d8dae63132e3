#!/bin/sh
# bench-dnsrating.sh [BUILD_DIR] [DOMAINS] [BENCHMARK ARGS]: the rating service of DOMAINS
# (1,000,000) domains on loopback: writes the tree (bench_rating_db
# --write-tree), compiles it and writes its zone (size, time), loads the zone
# in NSD (time until it answers), puts Unbound in front and runs
# bench_dns_rating against both. Everything started is stopped by process id.
set -u
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/linux}" && pwd); count=${2:-1000000}
[ $# -ge 2 ] && shift 2 || shift $#
bin=$build/bin
[ -x /usr/bin/python3 ] && python=/usr/bin/python3 || python=python3
work=$(mktemp -d)
. tests/dnsrating/servers-lib.sh
trap 'dns_stop; rm -rf "$work"' EXIT INT TERM
dns_install
now() { "$python" -c 'import time; print(time.monotonic())'; }
elapsed() { "$python" -c "print('%.2f' % ($2 - $1))"; }

"$bin/bench_rating_db" --write-tree "$work/tree" "$count" "$work/requests.txt"
"$bin/zype-ratings" compile "$work/tree" "$work/policy.zrdb" >/dev/null
start=$(now)
"$bin/zype-ratings" zone --ns-address 127.0.0.1 "$work/tree" rating.zype.test "$work/zone.db"
echo "zone written in $(elapsed "$start" "$(now)") s (tree compiled in memory): $(wc -c <"$work/zone.db") bytes, $(grep -c ' IN TXT ' "$work/zone.db") TXT records"
start=$(now)
named-checkzone -q rating.zype.test "$work/zone.db" && echo "named-checkzone: $(elapsed "$start" "$(now)") s"
nsd_port=$(dns_free_port); unbound_port=$(dns_free_port)
start=$(now)
nsd_start "$work/zone.db" "$nsd_port" || exit 1
echo "NSD answers after $(elapsed "$start" "$(now)") s"
dns_log_queries=no dns_cache_size=512m unbound_start "$unbound_port" "$nsd_port" || exit 1
# ZYPE_BENCH_WRAP runs the benchmark under another program (perf record ...).
ZYPE_BENCH_DIR=$work ZYPE_BENCH_RESOLVER=127.0.0.1:$unbound_port ${ZYPE_BENCH_WRAP:-} "$bin/bench_dns_rating" "$@"
