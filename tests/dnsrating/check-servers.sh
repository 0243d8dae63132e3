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
fake_port=$(dns_free_port); dead_port=$(dns_free_port); dnsdist_port=$(dns_free_port)
nsd_start "$work/zone.db" "$nsd_port" || { fail "NSD"; exit 1; }
unbound_start "$unbound_port" "$nsd_port" "$doh_port" || { fail "Unbound"; exit 1; }
dnsdist_start "$dnsdist_port" "$unbound_port" || { fail "dnsdist"; exit 1; }

journal="$work/ratings.journal"
printf '[Engine]\nJournal = %s\n[Service]\nZone = rating.zype.test.\nCaFile = %s\n' \
    "$(native "$journal")" "$(native "$work/tls/cert.pem")" >"$bin/$control"
expect() { # expect FILE LINE: FILE holds the line exactly
    grep -qxF "$2" "$1" ||
        fail "expected \"$2\" in: $(cat "$1"); the library's last calls: $(tail -3 "$journal")"
}
# probe_to OUT OPTIONS... -- STEPS...: the probe's lines, line ends made plain.
runner=${1:-env}
probe_to() { out=$1; shift; case ${1:-} in *.ini) c=$1; shift ;; *) c=$control ;; esac
    "$runner" "$bin/rating-probe$exe" "$c" "$@" 2>&1 | tr -d '\r' >"$out"; }
# logged NAME: waits until the fake server has been asked for NAME.
logged() {
    tries=0
    until grep -q "^udp $1.rating.zype.test\$" "$work/fake.log"; do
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

# 2b. Unbound set up with the README's lines (its server and stub-zone
#     sections as written, the stub address the NSD on this machine) rates.
readme_port=$(dns_free_port)
mkdir -p "$work/readme"
awk '/^### 3. Unbound on each proxy/{f=1} f&&/^```/{n++; if(n==2) exit; next} f&&n==1' \
    "$here/../../peers/Zidarir/README.md" |
    sed -e "s|^    interface: 127.0.0.1\$|    interface: 127.0.0.1@$readme_port|" \
        -e "s|^    stub-addr: 192.0.2.2 .*|    stub-addr: 127.0.0.1@$nsd_port|" \
        -e "s|^server:\$|server:\n    port: $readme_port\n    username: \"\"\n    chroot: \"\"\n    directory: \"$work/readme\"\n    pidfile: \"\"\n    logfile: \"$work/readme/unbound.log\"\n    use-syslog: no\n    do-ip6: no\n    so-reuseport: no\n    module-config: \"iterator\"|" \
        >"$work/readme/unbound.conf"
grep -q "stub-addr: 127.0.0.1@$nsd_port" "$work/readme/unbound.conf" ||
    fail "the README's Unbound lines were not found: $(cat "$work/readme/unbound.conf")"
if dns_run "$readme_port" "$work/readme/unbound.out" "$work/readme/unbound.log" \
    unbound -d -c "$work/readme/unbound.conf"; then
    probe_to "$work/readme.out" server=127.0.0.1:$readme_port protocol=3 $cache -- www.casino.example/
    expect "$work/readme.out" "www.casino.example/ status=1 source=16 categories=4a score=81"
else
    fail "Unbound with the README's lines did not start: $(cat "$work/readme/unbound.conf")"
fi

# 3. DNS over HTTPS, the servers' certificate trusted by the control file:
#    dnsdist (HTTP/1.1 and 2) in front of Unbound; and Unbound's own, which
#    speaks only HTTP/2 (libcurl does; Wine's WinHTTP does not).
doh_ports=$dnsdist_port; [ -z "$exe" ] && doh_ports="$dnsdist_port $doh_port"
for port in $doh_ports; do
    probe_to "$work/doh.out" server=127.0.0.1:$port protocol=1 $cache -- evil.example/ free.example/
    expect "$work/doh.out" "evil.example/ status=1 source=16 categories=27 score=10"
    expect "$work/doh.out" "free.example/ status=1 source=16 categories= score=81"
done
grep -q "evil.example.rating.zype.test. TXT IN" "$work/unbound.log" || fail "DoH query not in Unbound's log"
# A server whose certificate is not the trusted one is not believed.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/other-key.pem" -out "$work/other.pem" >/dev/null 2>&1
cp "$bin/$control" "$work/control.good"
sed "s|^CaFile = .*|CaFile = $(native "$work/other.pem")|" "$work/control.good" >"$bin/$control"
probe_to "$work/untrusted.out" server=127.0.0.1:$dnsdist_port protocol=1 $cache -- evil.example/
expect "$work/untrusted.out" "evil.example/ status=-321 source=0 categories= score=0"
cp "$work/control.good" "$bin/$control"

# 3b. A policy's pass order decides the same from the local database and from
#     the service (NSD, and Unbound in front), for the same [Order] section:
#     the first category of the order that covers the URL, and no other.
"$@" "$ratings" compile "$(native "$work/tree")" "$(native "$work/tree.zrdb")" >"$work/compile.out" 2>&1 ||
    fail "zype-ratings compile: $(cat "$work/compile.out")"
urls="www.casino.example/ evil.example/x news.example/sport/betting/x news.example/other
      web2.news.example/sport/betting www.news.example/Sport/Betting/ free.example/ a.b.bet.example/
      192.0.2.7/ news.example/sport"
for order in "31, 4A, 27" "4A, 27, 31, 7F" "27, 7F" ""; do
    printf '[Order]\nCategories = %s\nAddresses = 7F\n' "$order" >"$work/order.part"
    { printf '[Engine]\nDatabase = %s\nSnapshots = %s\n' "$(native "$work/tree.zrdb")" "$(native "$work/snapshots")"
      cat "$work/order.part"; } >"$work/local.ini"
    { printf '[Service]\nZone = rating.zype.test.\n'; cat "$work/order.part"; } >"$work/remote.ini"
    probe_to "$work/local.out" "$(native "$work/local.ini")" -- $urls
    sed 's/ source=[0-9]*//' "$work/local.out" >"$work/local.rated"
    case $order in
    31*) want="news.example/sport/betting/x status=1 categories=31 score=81" ;;
    4A*) want="news.example/sport/betting/x status=1 categories=4a score=81" ;;
    27*) want="192.0.2.7/ status=1 categories=7f score=81" ;;
    *) want="www.casino.example/ status=1 categories= score=81" ;;
    esac
    grep -qxF "$want" "$work/local.rated" || fail "order \"$order\": no \"$want\" in: $(cat "$work/local.out")"
    for port in $nsd_port $unbound_port; do
        probe_to "$work/remote.out" "$(native "$work/remote.ini")" server=127.0.0.1:$port protocol=3 $cache -- $urls
        sed 's/ source=[0-9]*//' "$work/remote.out" >"$work/remote.rated"
        cmp -s "$work/local.rated" "$work/remote.rated" ||
            fail "order \"$order\", port $port: local and DNS differ: $(diff "$work/local.rated" "$work/remote.rated")"
    done
done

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

# 5b. A malformed answer for a name fails that name only: a listed parent
#     still rates (with or without a pass order); with none listed the rating
#     fails as malformed.
printf '[Engine]\nJournal = %s\n[Service]\nZone = rating.zype.test.\n[Order]\nCategories = 4A\n' \
    "$(native "$journal")" >"$work/fake-order.ini"
for c in "$control" "$(native "$work/fake-order.ini")"; do
    probe_to "$work/partial.out" "$c" server=127.0.0.1:$fake_port protocol=3 cache=1000 life=60 timeout=600 -- \
        garbage.good.example/ cut.good.example/x garbage.other.example/
    expect "$work/partial.out" "garbage.good.example/ status=1 source=16 categories=4a score=81"
    expect "$work/partial.out" "cut.good.example/x status=1 source=16 categories=4a score=81"
    expect "$work/partial.out" "garbage.other.example/ status=-322 source=0 categories= score=0"
done
# The host and its parents are asked at once: a host that never answers
# keeps its parent from nothing, and the rating fails by the host, first.
probe_to "$work/once.out" server=127.0.0.1:$fake_port protocol=3 cache=1000 life=60 timeout=600 -- \
    silent.good2.example/
expect "$work/once.out" "silent.good2.example/ status=-320 source=0 categories= score=0"
grep -q '^udp good2.example.rating.zype.test$' "$work/fake.log" ||
    fail "the parent was not asked with the host: $(tail -5 "$work/fake.log")"
grep -q 'failed="garbage.good.example: malformed answer"' "$journal" ||
    fail "the failed name is not in the journal: $(tail -5 "$journal")"

# 6. Down and back: the cache answers while the server is down, a name it
#    does not hold fails, and the server is used again as soon as it answers.
# Names of one label: the host is the only name asked.
probe_to "$work/back.out" server=127.0.0.1:$fake_port protocol=3 cache=1000 life=60 timeout=300 -- \
    good1/ sleep=1500 good1/ good2/ sleep=2500 good2/ &
probe_pid=$!
logged good1 && touch "$work/down"
logged good2 && sleep 0.5; rm -f "$work/down"
wait $probe_pid
expect "$work/back.out" "good1/ status=1 source=16 categories=4a score=81"
expect "$work/back.out" "good1/ status=1 source=2 categories=4a score=81"
expect "$work/back.out" "good2/ status=-320 source=0 categories= score=0"
expect "$work/back.out" "good2/ status=1 source=16 categories=4a score=81"

# 7. zype-host blocks the categories from NSD and through Unbound; with the
#    service down, the error mode decides.
policy() { # policy FILE SERVER PORT ERRMODE
    sh "$here/../../scripts/ratings-policy.sh" "$control" 01,02 01=4A:gambling 02=27:malware 03=31:news |
        sed "s/^\[main\]\$/[main]\nszLookupServer = $2\ndwLookupPort = $3\ndwEnableZyufeDns = 1\ndwLookupTimeout = 500\ndwCacheSize = 1000\ndwCacheLifetime = 60\ndwErrMode = $4/" >"$1"
}
host_to() { out=$1; shift; "$runner" "$bin/zype-host$exe" "$@" 2>&1 | tr -d '\r' >"$out"; }
for port in $nsd_port $unbound_port; do
    policy "$work/policy.desc" 127.0.0.1 "$port" 0
    host_to "$work/host.out" --config "$(native "$work/policy.desc")" \
        http://www.casino.example/ http://evil.example/x http://news.example/sport/betting/x http://news.example/ http://free.example/
    for verdict in "BLOCK category 4A .* http://www.casino.example/" "BLOCK category 27 .* http://evil.example/x" \
                   "BLOCK category 4A .* http://news.example/sport/betting/x" "PASS .* http://news.example/" \
                   "PASS .* http://free.example/"; do
        grep -q "^$verdict\$" "$work/host.out" || fail "port $port: no \"$verdict\" in: $(cat "$work/host.out")"
    done
done
# A listed parent blocks though a name below it is malformed, whatever the
# error mode.
policy "$work/policy.desc" 127.0.0.1 "$fake_port" 0
host_to "$work/host.out" --config "$(native "$work/policy.desc")" http://garbage.good.example/
grep -q "^BLOCK category 4A .* http://garbage.good.example/\$" "$work/host.out" ||
    fail "malformed below a listed parent: $(cat "$work/host.out")"
for mode in 0 1; do
    policy "$work/policy.desc" 127.0.0.1 "$dead_port" $mode
    host_to "$work/host.out" --config "$(native "$work/policy.desc")" http://www.casino.example/
    want=PASS; [ $mode = 1 ] && want=BLOCK
    grep -q "^$want .*http://www.casino.example/\$" "$work/host.out" || fail "error mode $mode: $(cat "$work/host.out")"
done

# 8. DNS over HTTPS through Squid as the proxy, with basic authentication.
#    Squid listens on 127.0.0.2: Wine's WinHTTP sends no CONNECT to a proxy
#    of the same host name as the server. Its second port lets CONNECT pass
#    without authentication: Wine's WinHTTP sends no credentials with a
#    CONNECT, and inside the tunnel it writes the request line in absolute
#    form, which dnsdist refuses (404); so under Wine the check ends at the
#    tunnel through Squid, and the refused answer is an ordinary failure.
if [ -x /usr/sbin/squid ] && [ -x /usr/lib/squid/basic_ncsa_auth ]; then
    mkdir -p "$work/squid"
    squid_port=$(dns_free_port); open_port=$(dns_free_port)
    printf 'rater:%s\n' "$(openssl passwd -apr1 's3cret-Pw')" >"$work/squid/passwd"
    cat >"$work/squid/squid.conf" <<CONF
http_port 127.0.0.2:$squid_port
# Named here: the machine may have no name the resolver knows.
visible_hostname zype-test
http_port 127.0.0.2:$open_port name=open
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
logformat zype %rm %ru %>Hs user=%un
access_log stdio:$work/squid/access.log zype
cache deny all
shutdown_lifetime 0 seconds
pinger_enable off
auth_param basic program /usr/lib/squid/basic_ncsa_auth $work/squid/passwd
auth_param basic realm zype
acl authed proxy_auth REQUIRED
acl CONNECT method CONNECT
acl doh port $dnsdist_port
acl open myportname open
http_access allow CONNECT doh open
http_access allow CONNECT doh authed
http_access deny all
CONF
    chmod -R a+rX "$work"; chmod 1777 "$work/squid"
    /usr/sbin/squid -N -f "$work/squid/squid.conf" >"$work/squid/out" 2>&1 &
    squid_pid=$!
    dns_pids="$dns_pids $squid_pid"
    tries=0
    until curl -s -o /dev/null "http://127.0.0.2:$squid_port/" 2>/dev/null; do
        tries=$((tries + 1)); [ $tries -gt 100 ] && break; sleep 0.1
    done
    # tunnelled NAME LINE: waits until Squid logged the tunnel (it logs one as it closes).
    tunnelled() {
        tries=0
        until grep -q "$1" "$work/squid/access.log"; do
            tries=$((tries + 1)); [ $tries -gt 50 ] && break; sleep 0.1
        done
        grep -q "$1" "$work/squid/access.log" || fail "no \"$1\" in Squid's log: $(cat "$work/squid/access.log")"
    }
    probe_to "$work/proxy.out" server=127.0.0.1:$dnsdist_port protocol=1 $cache \
        proxy=127.0.0.2:$open_port:: -- evil.example/
    if [ -z "$exe" ]; then
        expect "$work/proxy.out" "evil.example/ status=1 source=16 categories=27 score=10"
    else
        expect "$work/proxy.out" "evil.example/ status=-321 source=0 categories= score=0"
        grep -q 'failed="HTTPS status 404"' "$journal" || fail "under Wine: $(tail -3 "$journal")"
    fi
    tunnelled "^CONNECT 127.0.0.1:$dnsdist_port 200 user=-\$"
    if [ -z "$exe" ]; then
        probe_to "$work/proxy.out" server=127.0.0.1:$dnsdist_port protocol=1 $cache \
            proxy=127.0.0.2:$squid_port:rater:s3cret-Pw -- casino.example/
        expect "$work/proxy.out" "casino.example/ status=1 source=16 categories=4a score=81"
        tunnelled "^CONNECT 127.0.0.1:$dnsdist_port 200 user=rater\$"
        probe_to "$work/proxy.out" server=127.0.0.1:$dnsdist_port protocol=1 $cache \
            proxy=127.0.0.2:$squid_port:rater:wrong -- free.example/
        expect "$work/proxy.out" "free.example/ status=-321 source=0 categories= score=0"
        grep -q "wrong\|s3cret" "$journal" && fail "a proxy password is in the journal"
    fi
else
    echo "no squid: DoH through a proxy not checked"
fi

if [ $failures -ne 0 ]; then
    echo "dnsrating servers: $failures failure(s)"; cp -r "$work" "/tmp/dnsrating-failed-$$" 2>/dev/null
    echo "work kept in /tmp/dnsrating-failed-$$"; exit 1
fi
echo "dnsrating servers OK"
