#!/bin/sh
# bench-policies.sh [BUILD_DIR]: what serving several policies from one
# zype-host costs. For 1, 10 and 50 policies, each with a maximal
# configuration of its own (500 whitelist and 500 blacklist entries), it
# measures the peak resident memory, the start-up time and URLs/s over a
# corpus of 300,000 requests, against the one-policy helper (--config) on the
# same rules. Each policy but the last takes one /24 of sources; the last
# takes everyone. Shell runs judge as a client of the last policy, so each
# request walks every policy before it; --squid-acl runs spread the requests
# over all the policies' networks. Medians of ZYPE_BENCH_RUNS (5) runs. Not part
# of the test command.
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/linux}" && pwd)
host=${ZYPE_HOST:-$build/bin/zype-host}
[ -x "$host" ] || { echo "build $build first (zype-host missing)"; exit 1; }
[ -x /usr/bin/python3 ] && python=/usr/bin/python3 || python=python3
[ -x /usr/bin/time ] || { export DEBIAN_FRONTEND=noninteractive; apt-get install -y -q time; }
runs=${ZYPE_BENCH_RUNS:-5}
work=$build/bench-policies
rm -rf "$work"; mkdir -p "$work"

"$python" - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rnd = random.Random(20261225)
def word():
    return "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(rnd.randint(3, 12)))
for p in range(50):
    with open("%s/p%d.conf" % (work, p), "w") as f:
        f.write("[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n"
                "[groups]\n01 = Blocked | UD\n[whitelist]\n")
        f.write("".join("*://ok%d.p%d.example/*\n" % (i, p) for i in range(500)))
        f.write("[blacklist]\n")
        f.write("".join("*.bad%d.example/*\n" % i for i in range(250)))
        f.write("".join("*://site%d.example/path%d/p%d/*\n" % (i, i, p) for i in range(250)))
for n in (1, 10, 50):
    with open("%s/policies%d" % (work, n), "w") as f:
        for p in range(n):
            f.write("[policy p%d]\nconfig = p%d.conf\n" % (p, p))
            if p < n - 1:
                f.write("sources = 10.0.%d.0/24\n" % p)
urls = []
for n in range(300000):
    kind = rnd.random()
    i = rnd.randrange(250)
    if kind < 0.10:
        url = "http://%s.bad%d.example/%s/%s.html" % (word(), i, word(), word())
    elif kind < 0.20:
        url = "http://site%d.example/path%d/p0/%s" % (i, i, word())
    else:
        url = "http://www.%s.%s/%s/%s" % (word(), rnd.choice(["com", "net", "org"]), word(), word())
    urls.append(url)
with open(work + "/urls.txt", "w") as f:
    f.write("".join(u + "\n" for u in urls))
for n in (1, 10, 50):
    with open("%s/requests%d.txt" % (work, n), "w") as f:
        f.write("".join("10.0.%d.%d %s\n" % (k % n, 1 + k % 200, u) for k, u in enumerate(urls)))
with open(work + "/requests-one.txt", "w") as f:
    f.write("".join("%s 127.0.0.1/- - GET\n" % u for u in urls))
PY

now_ns() { date +%s%N; }
# run NAME COMMAND...: one run over the corpus, then one that loads and answers
# a single URL. Appends the start-up (ms of wall clock), the whole run (ms),
# URLs/s once started (the corpus's CPU time, user and system, less the
# start-up's: steadier than the wall clock on a shared machine) and the peak RSS (KB).
run() {
    name=$1; shift
    s=$(now_ns)
    /usr/bin/time -f '%M %U %S' -o "$work/run.tmp" "$@" <"$input" >/dev/null
    e=$(now_ns)
    head -1 "$input" >"$work/one.tmp"
    s1=$(now_ns)
    /usr/bin/time -f '%M %U %S' -o "$work/start.tmp" "$@" <"$work/one.tmp" >/dev/null
    e1=$(now_ns)
    echo $(( (e1 - s1) / 1000000 )) >>"$work/$name.start"
    echo $(( (e - s) / 1000000 )) >>"$work/$name.total"
    awk -v n="$count" 'NR == FNR { c = $2 + $3; next } { printf "%d\n", n / (c - $2 - $3) }' \
        "$work/run.tmp" "$work/start.tmp" >>"$work/$name.rate"
    cut -d' ' -f1 "$work/run.tmp" >>"$work/$name.rss"
}
median() { [ -s "$work/$1" ] && sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }' || echo -; }
cd "$work"
count=300000
i=0
while [ $i -lt "$runs" ]; do
    input=urls.txt; run one "$host" --config p0.conf
    input=requests-one.txt; run one-acl "$host" --config p0.conf --squid-acl
    for n in 1 10 50; do
        input=urls.txt; run "shell$n" "$host" --policies "policies$n" --client "10.0.$n.7"
        input=requests$n.txt; run "acl$n" "$host" --policies "policies$n" --squid-acl --format '%SRC %URI'
    done
    i=$((i + 1))
done
printf '%-36s %12s %14s %10s %10s\n' "helper" "URLs/s" "peak RSS (KB)" "start (ms)" "run (ms)"
row() { printf '%-36s %12s %14s %10s %10s\n' "$1" "$(median "$2.rate")" "$(median "$2.rss")" "$(median "$2.start")" "$(median "$2.total")"; }
row "one policy (--config), stdin" one
row "one policy (--config), --squid-acl" one-acl
for n in 1 10 50; do
    row "$n policies, stdin (last policy)" "shell$n"
    row "$n policies, --squid-acl (spread)" "acl$n"
done
