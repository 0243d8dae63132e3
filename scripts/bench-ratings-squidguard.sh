#!/bin/sh
# bench-ratings-squidguard.sh [DOMAINS]: the same category
# tree (1,000,000 generated domains in four categories unless DOMAINS says
# otherwise) and the same 100,000 requests through two helpers:
#   - zype-ratings compile, then zype-host reading URLs on standard input with a
#     configuration that blocks all four categories;
#   - squidGuard -C all, then squidGuard reading Squid's redirector lines.
# Prints build times, database sizes, the wall time and URLs/s of each helper,
# and checks that both blocked the same number of requests. Needs the linux
# preset built (bench_rating_db, zype-ratings, zype-host) and squidGuard
# (installed with apt-get when missing).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/linux/bin
domains=${1:-1000000}

if ! command -v squidGuard >/dev/null 2>&1; then
    apt-get install -y squidguard >/dev/null
fi
for program in bench_rating_db zype-ratings zype-host; do
    [ -x "$bin/$program" ] || { echo "build the linux preset first ($program)"; exit 1; }
done

work=$(mktemp -d)
control="bench-ratings-$$.ini" # the rating library's control file, beside it
trap 'rm -rf "$work" "$bin/$control"' EXIT
now() { date +%s.%N; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.0f", n / (b - a) }'; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

"$bin/bench_rating_db" --write-tree "$work/tree" "$domains" "$work/requests.txt"
requests=$(wc -l <"$work/requests.txt")

# ---- zype: compile, then the host program on standard input
t0=$(now)
"$bin/zype-ratings" compile "$work/tree" "$work/policy.zrdb" >/dev/null
t1=$(now)
printf '[Engine]\nDatabase=%s\n' "$work/policy.zrdb" >"$bin/$control"
"$root/scripts/ratings-policy.sh" "$control" 01 \
    01=4A:gambling 01=3A:adult 01=27:malware 01=1C:ads >"$work/policy.desc"
t2=$(now)
"$bin/zype-host" --config "$work/policy.desc" <"$work/requests.txt" >"$work/zype.out"
t3=$(now)
zypeBlocked=$(grep -c '^BLOCK' "$work/zype.out" || true)
# The same helper with rating off: what the scan and the host cost without it.
sed 's/^dwEnableServerLookup = 1/dwEnableServerLookup = 0/' "$work/policy.desc" >"$work/norating.desc"
t8=$(now)
"$bin/zype-host" --config "$work/norating.desc" <"$work/requests.txt" >/dev/null
t9=$(now)

# ---- squidGuard: the same lists, one destination per category
mkdir -p "$work/sg/log"
{
    echo "dbhome $work/tree"
    echo "logdir $work/sg/log"
    for c in gambling adult malware ads; do
        printf 'dest %s {\n    domainlist %s/domains\n}\n' "$c" "$c"
    done
    printf 'acl {\n    default {\n        pass !gambling !adult !malware !ads all\n'
    printf '        redirect http://blocked.example/\n    }\n}\n'
} >"$work/sg/squidGuard.conf"
t4=$(now)
squidGuard -c "$work/sg/squidGuard.conf" -C all >/dev/null 2>&1
t5=$(now)
awk '{ print $0 " 10.0.0.1/- - GET -" }' "$work/requests.txt" >"$work/sg/requests.txt"
t6=$(now)
squidGuard -c "$work/sg/squidGuard.conf" <"$work/sg/requests.txt" >"$work/sg.out"
t7=$(now)
sgBlocked=$(grep -c '^OK rewrite-url' "$work/sg.out" || true)

zypeSize=$(stat -c %s "$work/policy.zrdb")
sgSize=$(cat "$work/tree"/*/domains.db | wc -c)
zypeRate=$(rate "$requests" "$t2" "$t3")
sgRate=$(rate "$requests" "$t6" "$t7")
echo "domains:              $domains"
echo "requests:             $requests"
echo "zype-ratings compile: $(secs "$t0" "$t1") s, $zypeSize bytes"
echo "squidGuard -C all:    $(secs "$t4" "$t5") s, $sgSize bytes"
echo "zype-host:            $(secs "$t2" "$t3") s, $zypeRate URLs/s, $zypeBlocked blocked"
echo "squidGuard:           $(secs "$t6" "$t7") s, $sgRate URLs/s, $sgBlocked blocked"
echo "zype-host, no rating: $(secs "$t8" "$t9") s, $(rate "$requests" "$t8" "$t9") URLs/s"
awk -v a="$zypeRate" -v b="$sgRate" 'BEGIN { printf "ratio zype/squidGuard: %.2f\n", a / b }'
if [ "$zypeBlocked" != "$sgBlocked" ]; then
    echo "FAIL: the helpers blocked different numbers of requests"
    exit 1
fi
