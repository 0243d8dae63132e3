#!/bin/sh
# bench-ut1-squidguard.sh [DOMAINS]: compile time and database size of a tree
# shaped like UT1's (scripts/make-ut1-tree.py, 5,000,000 lines unless DOMAINS
# says otherwise) with zype-ratings compile, against squidGuard -C all on the
# same lists (one destination per list file, since squidGuard takes one
# domain list per destination). Needs the linux preset built and squidGuard.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/linux/bin
domains=${1:-5000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

python3 "$root/scripts/make-ut1-tree.py" "$work/ut1" "$domains"
tree=$work/ut1/blacklists
lists() { find "$tree" -mindepth 2 \( -name 'domains*' -o -name urls \) -exec cat {} +; }
lines=$(lists | wc -l)
listBytes=$(lists | wc -c)

# zype: the map made on the first compile, then a compile as an update runs it
"$bin/zype-ratings" compile "$work/ut1" "$work/first.zrdb" >/dev/null 2>&1
t0=$(now)
/usr/bin/time -f '%M' -o "$work/zype.rss" "$bin/zype-ratings" compile "$work/ut1" "$work/ut1.zrdb" >/dev/null 2>&1
t1=$(now)

# squidGuard: every list file of a category as a destination of its own
mkdir -p "$work/sg/log"
{
    echo "dbhome $tree"
    echo "logdir $work/sg/log"
    pass=""
    for dir in "$tree"/*/; do
        [ -L "${dir%/}" ] && continue
        c=$(basename "$dir")
        n=0
        for f in "$dir"domains*; do
            [ -f "$f" ] || continue
            n=$((n + 1))
            printf 'dest %s_%d {\n    domainlist %s/%s\n' "$(echo "$c" | tr -- - _)" "$n" "$c" "$(basename "$f")"
            if [ $n -eq 1 ] && [ -f "$dir/urls" ]; then printf '    urllist %s/urls\n' "$c"; fi
            if [ $n -eq 1 ] && [ -f "$dir/expressions" ]; then printf '    expressionlist %s/expressions\n' "$c"; fi
            echo "}"
            pass="$pass !$(echo "$c" | tr -- - _)_$n"
        done
    done
    printf 'acl {\n    default {\n        pass%s all\n        redirect http://blocked.example/\n    }\n}\n' "$pass"
} >"$work/sg/squidGuard.conf"
t2=$(now)
/usr/bin/time -f '%M' -o "$work/sg.rss" squidGuard -c "$work/sg/squidGuard.conf" -C all >/dev/null 2>&1
t3=$(now)
sgSize=$(find "$tree" -name '*.db' -exec cat {} + | wc -c)

# From start to the first answer: zype-host takes its snapshot of the
# database and checks it whole; squidGuard opens its .db files.
first=$(head -1 "$tree/adult/domains")
printf '[Engine]\nDatabase=%s\nSnapshots=%s\n' "$work/ut1.zrdb" "$work/snap" >"$work/ratings.ini"
"$root/scripts/ratings-policy.sh" "$work/ratings.ini" 01 01=01:adult >"$work/policy.desc"
t4=$(now)
zypeFirst=$("$bin/zype-host" --config "$work/policy.desc" "http://$first/")
t5=$(now)
rm -rf "$work/snap"
t6=$(now)
sgFirst=$(echo "http://$first/ 10.0.0.1/- - GET -" | squidGuard -c "$work/sg/squidGuard.conf")
t7=$(now)
case "$zypeFirst" in BLOCK*) ;; *) echo "zype-host did not block $first: $zypeFirst"; exit 1 ;; esac
case "$sgFirst" in *rewrite-url*) ;; *) echo "squidGuard did not block $first: $sgFirst"; exit 1 ;; esac

echo "lines:                $lines ($listBytes bytes of lists)"
echo "zype-ratings compile: $(secs "$t0" "$t1") s, $(stat -c %s "$work/ut1.zrdb") bytes, peak RSS $(cat "$work/zype.rss") KiB"
echo "squidGuard -C all:    $(secs "$t2" "$t3") s, $sgSize bytes, peak RSS $(cat "$work/sg.rss") KiB"
echo "first answer:         zype-host $(secs "$t4" "$t5") s (no snapshot yet), squidGuard $(secs "$t6" "$t7") s"
