#!/bin/sh
# check-import.sh BIN_DIR DATA_DIR: zype-import-squidguard on a configuration
# with every construct it reads: what IMPORT.txt names (by the line of each
# construct), the policy file it writes, and the decisions of zype-host on the
# imported setup as given clients and users at given times.
set -u
bin=$1; data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { printf 'FAIL: %s\n' "$1"; failed=1; }
TZ=UTC
export TZ

cp -R "$data/lists" "$work/db"
sed "s|@DB@|$work/db|" "$data/squidGuard.conf" >"$work/squidGuard.conf"
# The import refuses expression lists that its zype-ratings would not compile:
# with such a build, the check goes on without the expression list.
expressions=yes
"$(dirname "$0")/reads-expressions.sh" "$bin/zype-ratings" || {
    expressions=no
    echo "SKIP: the expression list: $bin/zype-ratings compile does not read expressions files"
    sed -i '/expressionlist/d' "$work/squidGuard.conf"
}
conf=$work/squidGuard.conf
out=$work/out
"$bin/zype-import-squidguard" "$conf" "$out" >"$work/import.out" 2>&1 ||
    { cat "$work/import.out"; echo "FAIL: import"; exit 1; }
"$bin/zype-host" --check "$out/policies.conf" >"$work/check.out" 2>&1 ||
    { cat "$work/check.out"; fail "--check of the policy file"; }

# Every construct translated with a difference or not at all, at its line.
constructs="ldapcachetime|date 2020|redirect http://other|log gambling|rew secure|log blocked|\
src pupils|redirect http://block|domainlist porn"
[ "$expressions" = yes ] && constructs="$constructs|expressionlist"
IFS='|'
for construct in $constructs; do
    line=$(grep -n "$construct" "$conf" | head -1 | cut -d: -f1)
    grep -q "^$conf:$line: " "$out/IMPORT.txt" || fail "IMPORT.txt names no line $line ($construct)"
done
unset IFS
if [ "$expressions" = yes ]; then
    [ "$(cat "$out/lists/porn/expressions")" = xxx ] ||
        fail "lists/porn/expressions: '$(cat "$out/lists/porn/expressions")', expected 'xxx'"
    grep -q 'expressionlist.*nothing is lost' "$out/IMPORT.txt" || fail "IMPORT.txt: expressionlist"
fi
grep -q 'start with a dot' "$out/IMPORT.txt" || fail "IMPORT.txt: entries with a leading dot"
line=$(grep -n 'domainlist gambling' "$conf" | cut -d: -f1)
grep -q "^$conf:$line: .*gambling/domains:3: not a domain" "$out/IMPORT.txt" ||
    fail "IMPORT.txt: the list line that is no domain, at its own line"
grep -q 'users of src pupils' "$out/IMPORT.txt" || fail "IMPORT.txt: users compared without case"

# The policies: squidGuard's src order, the acl's time, ranges as networks.
expected='staff|sources = 10.1.0.0/16, 192.168.7.12/32, 10.5.0.10/31, 10.5.0.12/30, 10.5.0.16/30, 10.5.0.20/32|time = Sun-Sat 00:00-12:00, Sun-Sat 13:00-00:00
staff-2|sources = 10.1.0.0/16, 192.168.7.12/32, 10.5.0.10/31, 10.5.0.12/30, 10.5.0.16/30, 10.5.0.20/32|time = Sun-Sat 12:00-13:00
pupils|users-file = '"$out"'/users/pupils.users|time = Mon-Fri 08:00-16:00
guests|sources = 10.3.0.0/24|time = Mon-Fri 08:00-16:00
guests-2|sources = 10.3.0.0/24|time = Sun 00:00-00:00, Mon-Fri 00:00-08:00, Mon-Fri 16:00-00:00, Sat 00:00-00:00
default'
got=$(awk '/^\[policy /{if (p) print p; p=substr($2, 1, length($2)-1); next}
           /^(sources|users-file|time) =/{p=p "|" $0} END{print p}' "$out/policies.conf")
[ "$got" = "$expected" ] || { fail "policies.conf"; printf 'got:\n%s\nexpected:\n%s\n' "$got" "$expected"; }

# Decisions: client user time | URL -> words.
judge() {
    client=$1; user=$2; at=$3; url=$4; want=$5
    got=$("$bin/zype-host" --policies "$out/policies.conf" --client "$client" --user "$user" \
        --at "$at" "$url" 2>&1)
    case "$got" in
    "$want $url") ;;
    *) fail "$client $user $at $url: '$got', expected '$want $url'" ;;
    esac
}
fri='2026-12-25 10:00'; lunch='2026-12-25 12:30'; sat='2026-12-26 10:00'
judge 10.1.2.3 - "$fri" http://bad.example/ 'BLOCK policy staff: category 02 porn, group 01 blocked'
judge 10.1.2.3 - "$fri" http://safe.bad.example/ 'PASS policy staff: no rule matched'
judge 10.1.2.3 - "$fri" http://casino.example/ 'PASS policy staff: no rule matched'
judge 10.5.0.15 - "$lunch" http://casino.example/ 'BLOCK policy staff-2: category 03 gambling, group 01 blocked'
judge 10.5.0.15 - "$lunch" http://safe.bad.example/ 'BLOCK policy staff-2: category 02 porn, group 01 blocked'
judge 10.5.0.21 - "$lunch" http://casino.example/ 'BLOCK policy default: category 03 gambling, group 01 blocked'
judge 172.16.0.1 alice "$fri" http://free.example/ 'BLOCK policy pupils: category 7E none, group 01 blocked'
judge 172.16.0.1 BOB "$fri" http://casino-news.example/ 'PASS policy pupils: no rule matched'
judge 172.16.0.1 alice "$fri" http://10.0.0.1/ 'BLOCK policy pupils: category 7F in-addr, group 01 blocked'
judge 172.16.0.1 alice "$fri" http://news.example/adultery 'BLOCK policy pupils: category 02 porn, group 01 blocked'
judge 172.16.0.1 alice "$fri" http://www.news.example/Adult/x 'BLOCK policy pupils: category 02 porn, group 01 blocked'
judge 172.16.0.1 alice "$fri" http://news.example/adul 'BLOCK policy pupils: category 7E none, group 01 blocked'
judge 172.16.0.1 alice "$sat" http://free.example/ 'PASS policy default: no rule matched'
judge 172.16.0.1 alice "$sat" http://casino-news.example/ 'BLOCK policy default: category 03 gambling, group 01 blocked'
judge 10.3.0.5 - "$fri" http://casino.example/ 'PASS policy guests: no rule matched'
judge 10.3.0.5 - "$sat" http://casino.example/ 'BLOCK policy guests-2: category 03 gambling, group 01 blocked'
judge 10.9.1.1 - "$fri" http://casino.example/ 'BLOCK policy default: category 03 gambling, group 01 blocked'
judge 10.200.0.1 - "$fri" http://x.dotted.example/ 'PASS policy default: no rule matched'
if [ "$expressions" = yes ]; then
    judge 10.200.0.1 - "$fri" http://xxx.example/ 'BLOCK policy default: category 02 porn, group 01 blocked'
else
    judge 10.200.0.1 - "$fri" http://xxx.example/ 'PASS policy default: no rule matched'
fi

# The block page as Squid's rewrite helper gets it: squidGuard's codes mapped.
page=$(sed -n "s/^url_rewrite_program .* --block-page \([^ ]*\).*/\1/p" "$out/squid.conf")
[ "$page" = 'http://block.example/?a=%a&n=&i=%i&s=%p&t=%n&u=%u' ] || fail "block page '$page'"
answer=$(printf 'http://bad.example/ 10.200.0.1/- carol GET myip=127.0.0.1 myport=3128\n' |
    "$bin/zype-host" --policies "$out/policies.conf" --squid-rewrite --block-page "$page")
case "$answer" in
'OK status=302 url="http://block.example/?a=10.200.0.1&n=&i=carol&s=default&t=porn&u=http%3A%2F%2Fbad.example%2F"'*) ;;
*) fail "rewrite answer: $answer" ;;
esac

[ "$failed" = 0 ] && echo "import OK"
exit "$failed"
