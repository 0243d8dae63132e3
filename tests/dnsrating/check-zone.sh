#!/bin/sh
# check-zone.sh ZYPE-RATINGS [RUNNER...]: the zone that zype-ratings zone
# writes loads in named-checkzone and nsd-checkzone as written, with the
# default name server and with each name server option; options it cannot
# honour are refused with nothing written. RUNNER (wine for the Windows build)
# runs the program.
set -u
ratings=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
[ -x /usr/bin/python3 ] && python=/usr/bin/python3 || python=python3
work=$(mktemp -d)
exe=""; [ $# -gt 0 ] && exe=".exe"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
. "$here/servers-lib.sh"
PATH=$PATH:/usr/sbin
for checker in named-checkzone nsd-checkzone; do
    command -v $checker >/dev/null 2>&1 || { echo "FAIL: $checker is not installed"; exit 1; }
done
native() { if [ -n "$exe" ]; then echo "Z:$1"; else echo "$1"; fi; }
dns_tree "$work/tree"

run() { # run NAME EXPECT LINE OPTIONS...
    name=$1; expect=$2; line=$3; shift 3
    zone="$work/$name.zone"
    "$runner" "$ratings" zone --serial 9 "$@" "$(native "$work/tree")" rating.zype.test \
        "$(native "$zone")" >"$work/$name.out" 2>&1
    rc=$?
    if [ "$expect" = refused ]; then
        [ $rc -ne 0 ] || fail "$name: accepted: $(cat "$work/$name.out")"
        [ ! -e "$zone" ] || fail "$name: a zone was written although refused"
        grep -q "$line" "$work/$name.out" || fail "$name: no \"$line\" in: $(cat "$work/$name.out")"
        return
    fi
    [ $rc -eq 0 ] || { fail "$name: exit $rc: $(cat "$work/$name.out")"; return; }
    for checker in named-checkzone nsd-checkzone; do
        $checker rating.zype.test "$zone" >"$work/$name.$checker" 2>&1 ||
            fail "$name: $checker refuses the zone (work $work): $(cat "$work/$name.$checker"); zone: $(cat "$zone")"
    done
    grep -qxF "$line" "$zone" || fail "$name: no \"$line\" in: $(cat "$zone")"
}
runner=${1:-env}
run default ok 'ns.rating.zype.test. IN A 127.0.0.1'
run address ok 'ns.rating.zype.test. IN A 192.0.2.53' --ns-address 192.0.2.53
run address6 ok 'ns.rating.zype.test. IN AAAA 2001:db8::53' --ns-address 2001:db8::53
run inzone ok 'ns1.rating.zype.test. IN A 127.0.0.1' --ns ns1.rating.zype.test
run outside ok '@ IN NS ns1.example.net.' --ns ns1.example.net
grep -q ' IN A\| IN AAAA' "$work/outside.zone" && fail "outside: an address record for a name outside the zone"
run badaddress refused 'not a numeric IPv4 or IPv6 address' --ns-address 192.0.2.256
run badname refused 'not a name server name' --ns 'bad name.example'
run outsideaddress refused 'outside the zone' --ns ns1.example.net --ns-address 192.0.2.53

if [ $failures -ne 0 ]; then
    echo "dnsrating zone: $failures failure(s); work kept in $work"; exit 1
fi
rm -rf "$work"
echo "dnsrating zone OK"
