#!/bin/sh
# check-servers.sh BIN ZYPE-RATINGS [RUNNER...]: the rating library of BIN
# rates from real DNS servers on loopback: a zone that zype-ratings wrote from a
# category tree, served by NSD, through Unbound as a cache, and over HTTPS by
# Unbound's DNS-over-HTTPS; then the cache, its expiry and purge as Unbound's
# query log shows them; a server that is down, one that comes back; spoofed,
# malformed and truncated answers from a small fake server. RUNNER (wine for
# the Windows build) runs the programs.
set -u
bin=$(cd "$1" && pwd); ratings=$2; shift 2
here=$(cd "$(dirname "$0")" && pwd)
[ -x /usr/bin/python3 ] && python=/usr/bin/python3 || python=python3
work=$(mktemp -d)
exe=""; [ $# -gt 0 ] && exe=".exe"
control="dnsrating-$$.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
. "$here/servers-lib.sh"
fake_pid=""
cleanup() {
    dns_stop
    [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null
    rm -rf "$work" "$bin/$control"
}
trap cleanup EXIT INT TERM
dns_install

# A path the programs can open: under Wine, the Z: drive is the root.
native() { if [ -n "$exe" ]; then echo "Z:$1"; else echo "$1"; fi; }

dns_tree "$work/tree"
"$@" "$ratings" zone --ttl 300 --serial 7 --ns-address 127.0.0.1 "$work/tree" rating.zype.test \
    "$(native "$work/zone.db")" >"$work/zone.out" 2>&1 || { cat "$work/zone.out"; fail "zype-ratings zone"; exit 1; }
named-checkzone rating.zype.test "$work/zone.db" >"$work/checkzone.out" 2>&1 ||
    fail "named-checkzone: $(cat "$work/checkzone.out")"
grep -q '^news.example IN TXT "zr1 c=31 p"$' "$work/zone.db" || fail "zone lacks the prefix flag"

nsd_port=$(dns_free_port); unbound_port=$(dns_free_port); doh_port=$(dns_free_port)
fake_port=$(dns_free_port); dead_port=$(dns_free_port)
nsd_start "$work/zone.db" "$nsd_port" || { fail "NSD"; exit 1; }
unbound_start "$unbound_port" "$nsd_port" "$doh_port" || { fail "Unbound"; exit 1; }

printf '[Service]\nZone = rating.zype.test.\nCaFile = %s\n' "$(native "$work/tls/cert.pem")" >"$bin/$control"
expect() { # expect FILE LINE: FILE holds the line exactly
    grep -qxF "$2" "$1" || fail "expected \"$2\" in: $(cat "$1")"
}
# probe_to OUT OPTIONS... -- STEPS...: the probe's lines, line ends made plain.
runner=${1:-env}
probe_to() { out=$1; shift; "$runner" "$bin/rating-probe$exe" "$control" "$@" 2>&1 | tr -d '\r' >"$out"; }
# logged NAME: waits until the fake server has been asked for NAME.
logged() {
    tries=0
    until grep -q "^udp $1.rating.zype.test$" "$work/fake.log"; do
        tries=$((tries + 1)); [ $tries -gt 300 ] && return 1; sleep 0.1
    done
}

cache="cache=1000 life=60 timeout=1000"
# 1. NSD: the tree's categories, names under them, URL prefixes, [Default];
#    a second rating of each comes from the cache.
probe_to "$work/nsd.out" server=127.0.0.1:$nsd_port protocol=3 $cache -- \
    www.casino.example/ evil.example/x free.example/ news.example/sport/betting/x news.example/other \
    www.casino.example/ free.example/
expect "$work/nsd.out" "www.casino.example/ status=1 source=16 categories=4a score=81"
expect "$work/nsd.out" "evil.example/x status=1 source=16 categories=27 score=10"
expect "$work/nsd.out" "news.example/sport/betting/x status=1 source=16 categories=31,4a score=81"
expect "$work/nsd.out" "news.example/other status=1 source=16 categories=31 score=81"
[ "$(grep -c 'free.example/ status=1 source=16 categories= score=81' "$work/nsd.out")" = 1 ] || fail "free.example: $(cat "$work/nsd.out")"
[ "$(grep -c 'source=2' "$work/nsd.out")" = 2 ] || fail "cache hits: $(cat "$work/nsd.out")"

# 2. Through Unbound: asked once while cached, again after the lifetime and
#    after a purge; the resolver's own cache is told apart (source 32).
asked() { grep -c " $1.rating.zype.test. TXT IN" "$work/unbound.log"; }
probe_to "$work/unbound.out" server=127.0.0.1:$unbound_port protocol=3 cache=1000 life=1 timeout=1000 -- \
    bet.example/ bet.example/ sleep=1600 bet.example/ casino.example/ purge sleep=1100 casino.example/
expect "$work/unbound.out" "bet.example/ status=1 source=16 categories=4a score=81"
expect "$work/unbound.out" "bet.example/ status=1 source=2 categories=4a score=81"
expect "$work/unbound.out" "purge status=1"
[ "$(asked bet.example)" = 2 ] || fail "bet.example asked $(asked bet.example) times (cached once, expired once)"
[ "$(asked casino.example)" = 2 ] || fail "casino.example asked $(asked casino.example) times (once, once after purge)"
tail -1 "$work/unbound.out" | grep -q '^casino.example/ status=1 source=32 categories=4a' ||
    fail "resolver cache not told apart: $(cat "$work/unbound.out")"

# 3. DNS over HTTPS from Unbound, its certificate trusted by the control file.
probe_to "$work/doh.out" server=127.0.0.1:$doh_port protocol=1 $cache -- evil.example/ free.example/
expect "$work/doh.out" "evil.example/ status=1 source=16 categories=27 score=10"
expect "$work/doh.out" "free.example/ status=1 source=16 categories= score=81"
grep -q "evil.example.rating.zype.test. TXT IN" "$work/unbound.log" || fail "DoH query not in Unbound's log"

# 4. Nothing listens: an ordinary failure at once, score 0 (the error mode decides).
probe_to "$work/dead.out" server=127.0.0.1:$dead_port protocol=3 $cache -- casino.example/
grep -qE '^casino.example/ status=-32[01] source=0 categories= score=0$' "$work/dead.out" ||
    fail "dead server: $(cat "$work/dead.out")"

# 5. The fake server: a spoofed answer is never believed, a malformed one is a
#    failure, a truncated one is asked again over TCP, silence is a time-out
#    that holds.
"$python" "$here/fake-dns.py" 127.0.0.1 "$fake_port" "$work/down" >"$work/fake.log" 2>&1 &
fake_pid=$!
dns_wait "$fake_port" "$fake_pid" || fail "fake server"
start=$(date +%s)
probe_to "$work/fake.out" server=127.0.0.1:$fake_port protocol=3 cache=1000 life=60 timeout=600 -- \
    spoof.example/ garbage.example/ cut.example/ big.example/ fail.example/ silent.example/
elapsed=$(($(date +%s) - start))
expect "$work/fake.out" "spoof.example/ status=1 source=16 categories=4a score=81"
expect "$work/fake.out" "garbage.example/ status=-322 source=0 categories= score=0"
expect "$work/fake.out" "cut.example/ status=-322 source=0 categories= score=0"
expect "$work/fake.out" "big.example/ status=1 source=16 categories=4a score=81"
expect "$work/fake.out" "fail.example/ status=-321 source=0 categories= score=0"
expect "$work/fake.out" "silent.example/ status=-320 source=0 categories= score=0"
grep -q '^tcp big.example.rating.zype.test$' "$work/fake.log" || fail "no TCP query after the truncated answer"
[ "$(grep -c '^udp silent.example.rating.zype.test$' "$work/fake.log")" -ge 2 ] || fail "no retry within the time-out"
[ "$elapsed" -lt 20 ] || fail "the time-out did not hold: $elapsed s"

# 6. Down and back: the cache answers while the server is down, a name it
#    does not hold fails, and the server is used again as soon as it answers.
probe_to "$work/back.out" server=127.0.0.1:$fake_port protocol=3 cache=1000 life=60 timeout=300 -- \
    good.example/ sleep=1500 good.example/ good.other/ sleep=2500 good.other/ &
probe_pid=$!
logged good.example && touch "$work/down"
logged good.other && sleep 0.5; rm -f "$work/down"
wait $probe_pid
expect "$work/back.out" "good.example/ status=1 source=16 categories=4a score=81"
expect "$work/back.out" "good.example/ status=1 source=2 categories=4a score=81"
expect "$work/back.out" "good.other/ status=-320 source=0 categories= score=0"
expect "$work/back.out" "good.other/ status=1 source=16 categories=4a score=81"

if [ $failures -ne 0 ]; then
    echo "dnsrating servers: $failures failure(s)"; cp -r "$work" "/tmp/dnsrating-failed-$$" 2>/dev/null
    echo "work kept in /tmp/dnsrating-failed-$$"; exit 1
fi
echo "dnsrating servers OK"
