#!/bin/sh
# bench-peers.sh [BUILD_DIR]: zype-host against squidGuard on the same rules
# (250 domains, 250 URL prefixes) and a generated corpus of 100,000 requests.
# Installs squidGuard from Debian when missing, checks that both block exactly
# the same requests, then times both helpers through a pipe, alternating, five
# runs each: zype-host on standard input (one URL per line) and in --squid-acl
# mode, squidGuard in its redirector mode. Prints URLs/s (median of five) and
# the ratios. Not part of the test command.
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/linux}" && pwd)
host=${ZYPE_HOST:-$build/bin/zype-host} # ZYPE_HOST: another build to compare
[ -x "$host" ] || { echo "build $build first (zype-host missing)"; exit 1; }
if ! command -v squidGuard >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q squidguard
fi
[ -x /usr/bin/python3 ] && python=/usr/bin/python3 || python=python3
runs=${ZYPE_BENCH_RUNS:-5}
work=$build/bench-peers
rm -rf "$work"; mkdir -p "$work/db/bl"

"$python" - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rnd = random.Random(20261224)
domains = ["bad%d.example" % i for i in range(250)]
prefixes = ["site%d.example/path%d/" % (i, i) for i in range(250)]
with open(work + "/db/bl/domains", "w") as f:
    f.write("".join(d + "\n" for d in domains))
with open(work + "/db/bl/urls", "w") as f:
    f.write("".join(p + "\n" for p in prefixes))
with open(work + "/zype.conf", "w") as f:
    f.write("[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n"
            "[groups]\n01 = Blocked | UD\n[blacklist]\n")
    # squidGuard's domain entry covers the domain's hosts; its URL entry a prefix.
    f.write("".join("*.%s/*\n" % d for d in domains))
    f.write("".join("*://%s*\n" % p for p in prefixes))
def word():
    return "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(rnd.randint(3, 12)))
urls = []
for n in range(100000):
    kind = rnd.random()
    i = rnd.randrange(250)
    if kind < 0.10:    # a host of a blocked domain
        url = "http://%s.bad%d.example/%s/%s.html" % (word(), i, word(), word())
    elif kind < 0.20:  # under a blocked URL prefix
        url = "http://site%d.example/path%d/%s?q=%s" % (i, i, word(), word())
    elif kind < 0.30:  # near misses
        url = rnd.choice(["http://site%d.example/other%d/%s" % (i, i, word()),
                          "http://www.bad%d.example.org/%s" % (i, word()),
                          "http://notbad%d.example/%s" % (i, word())])
    else:
        url = "http://www.%s.%s/%s/%s" % (word(), rnd.choice(["com", "net", "org", "example"]),
                                           word(), word())
    urls.append(url)
with open(work + "/urls.txt", "w") as f:
    f.write("".join(u + "\n" for u in urls))
with open(work + "/requests.txt", "w") as f:
    f.write("".join(u + " 127.0.0.1/- - GET\n" for u in urls))
PY

cat >"$work/squidGuard.conf" <<CONF
dbhome $work/db
logdir $work
dest bl {
    domainlist bl/domains
    urllist bl/urls
}
acl {
    default {
        pass !bl all
        redirect http://127.0.0.1/blocked
    }
}
CONF
squidGuard -c "$work/squidGuard.conf" -C all >/dev/null 2>&1

# The same verdicts: "OK" blocks in both answers, "ERR" passes.
"$host" --config "$work/zype.conf" --squid-acl <"$work/requests.txt" | cut -d' ' -f1 >"$work/zype.verdicts"
squidGuard -c "$work/squidGuard.conf" <"$work/requests.txt" | cut -d' ' -f1 >"$work/squidGuard.verdicts"
blocked=$(grep -c '^OK' "$work/zype.verdicts" || true)
if ! cmp -s "$work/zype.verdicts" "$work/squidGuard.verdicts"; then
    echo "FAIL: the helpers disagree on $(paste "$work/zype.verdicts" "$work/squidGuard.verdicts" | awk '$1 != $2' | wc -l) requests"
    paste -d' ' "$work/zype.verdicts" "$work/squidGuard.verdicts" "$work/urls.txt" | awk '$1 != $2' | head -5
    exit 1
fi
"$host" --config "$work/zype.conf" <"$work/urls.txt" | cut -d' ' -f1 | sed 's/^BLOCK$/OK/; s/^PASS$/ERR/' |
    cmp -s - "$work/zype.verdicts" || { echo "FAIL: the shell mode disagrees with --squid-acl"; exit 1; }
echo "same verdicts: $blocked of 100000 requests blocked by both"

now_ns() { date +%s%N; }
time_run() { # time_run OUTFILE COMMAND...: appends URLs/s of one run
    out=$1; shift
    start=$(now_ns); "$@" >/dev/null; end=$(now_ns)
    echo $(( 100000 * 1000000000 / (end - start) )) >>"$work/$out"
}
: >"$work/zype-stdin"; : >"$work/zype-acl"; : >"$work/squidGuard"
i=0
while [ $i -lt "$runs" ]; do
    time_run zype-stdin sh -c 'cat "$2" | "$0" --config "$1"' "$host" "$work/zype.conf" "$work/urls.txt"
    time_run squidGuard sh -c 'cat "$1" | squidGuard -c "$0"' "$work/squidGuard.conf" "$work/requests.txt"
    time_run zype-acl sh -c 'cat "$2" | "$0" --config "$1" --squid-acl' "$host" "$work/zype.conf" "$work/requests.txt"
    i=$((i + 1))
done
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
sg=$(median squidGuard); zs=$(median zype-stdin); za=$(median zype-acl)
echo "URLs/s, median of $runs runs through a pipe (100000 requests):"
echo "  squidGuard              $sg   (runs: $(tr '\n' ' ' <"$work/squidGuard"))"
echo "  zype-host (stdin)       $zs   (runs: $(tr '\n' ' ' <"$work/zype-stdin"))"
echo "  zype-host --squid-acl   $za   (runs: $(tr '\n' ' ' <"$work/zype-acl"))"
awk -v s="$sg" -v a="$zs" -v b="$za" 'BEGIN { printf "  ratio to squidGuard: stdin %.2fx, --squid-acl %.2fx\n", a / s, b / s }'
