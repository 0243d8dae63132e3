#!/bin/sh
# check-compile.sh PROGRAM DATA [RUNNER...]: zype-ratings compiles the test tree
# into the checked-in bytes, reports its bad lines, and refuses bad commands.
set -u
program=$1; data=$2; shift 2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$data/tree" "$work/tree"
cd "$work"
fail() { printf 'FAIL: %s\n' "$1"; exit 1; }

"$@" "$program" compile tree out.zrdb >stdout 2>stderr || fail "compile exit code $?"
cmp -s out.zrdb "$data/tree.zrdb" || fail "bytes differ from tree.zrdb"
tr -d '\r' <stdout >summary
grep -q '^out.zrdb: 8 domains, 3 URL prefixes, 448 bytes; 4 lines reported, 1 duplicates merged, 1 names in more than four categories$' summary ||
    fail "summary: $(cat summary)"
tr -d '\r' <stderr >problems
for line in 'tree/gambling/domains:7: not a domain' 'tree/gambling/domains:8: not a domain' \
            'tree/ads/urls:4: not a URL (bad port)' 'tree/ads/urls:5: not a URL (blank in the path)'; do
    grep -qF "$line" problems || fail "missing report: $line"
done
[ "$(wc -l <problems)" -eq 4 ] || fail "unexpected reports: $(cat problems)"

# A map given elsewhere; a broken one writes nothing.
cp tree/categories.map other.map
"$@" "$program" compile --map other.map tree out2.zrdb >/dev/null 2>&1 || fail "--map"
cmp -s out2.zrdb "$data/tree.zrdb" || fail "--map bytes"
printf 'gambling = 4A\nbroken\n' >broken.map
"$@" "$program" compile --map broken.map tree out3.zrdb >/dev/null 2>stderr
[ $? -eq 1 ] || fail "broken map exit code"
[ ! -e out3.zrdb ] || fail "broken map wrote a database"
grep -q 'broken.map:2: expected "folder = code"' stderr || fail "broken map report"
for args in "" "compile" "compile tree" "build tree x" "compile --map" "compile tree a b"; do
    # shellcheck disable=SC2086
    "$@" "$program" $args >/dev/null 2>&1
    [ $? -eq 2 ] || fail "usage exit code for '$args'"
done
# Only regular files inside the tree are read (POSIX: FIFOs, devices, links).
if [ $# -eq 0 ]; then
    mkdir bent; cp tree/categories.map bent/
    mkdir bent/gambling bent/malware bent/ads bent/shopping bent/news bent/games bent/adult
    mkfifo bent/gambling/domains                         # would block a reader for ever
    ln -s /dev/zero bent/malware/domains                 # a device, out of the tree
    printf 'casino.example\n' >outside; ln -s "$work/outside" bent/ads/urls
    printf 'shop.example\n' >bent/shopping/domains
    ln -s ../shopping/domains bent/news/domains          # a link that stays inside
    { printf 'games.example\n'; printf '%5000s\n' '' | tr ' ' a; printf 'more.example\n'; } \
        >bent/games/domains
    ln -s /nonexistent bent/adult/domains
    timeout 60 "$@" "$program" compile bent bent.zrdb >stdout 2>stderr ||
        fail "compile of a bent tree: exit code $? ($(cat stderr))"
    for line in 'bent/gambling/domains: is not a regular file; skipped' \
                'bent/malware/domains: a link that leaves the tree; skipped' \
                'bent/ads/urls: a link that leaves the tree; skipped' \
                'bent/adult/domains: No such file or directory; skipped' \
                'bent/games/domains:2: longer than 4096 bytes; skipped'; do
        grep -qF "$line" stderr || fail "missing report: $line in $(cat stderr)"
    done
    grep -q '^bent.zrdb: 3 domains, 0 URL prefixes' stdout || fail "bent summary: $(cat stdout)"
fi
echo "zype-ratings OK"
