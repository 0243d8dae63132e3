#!/bin/sh
# check-tls-name.sh PROGRAM [RUNNER...]: the TLS name (%ssl::>sni) judged
# beside the target by the program itself, in both of Squid's protocols: a
# CONNECT to an address with a blocked name, a name that is not the CONNECT
# host, an absent name, a name that is no host name, and the answers of an
# external ACL that reads the name when it cannot judge (OK, never BH: the
# ssl_bump that asks it would splice).
set -u
program=$1; shift
data=$(cd "$(dirname "$0")/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
native=""; [ $# -gt 0 ] || native=yes
at() { if [ -n "$native" ]; then printf '%s' "$1"; else printf 'Z:%s' "$1"; fi; }
check() { # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAIL: %s\nexpected:\n%s\nactual:\n%s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}
clean() { tr -d '\r'; }
cp "$data/sites.conf" "$work/sites.conf"
sites=$(at "$work/sites.conf")
state=$(at "$work/state")

out=$(printf '%s\n' '1 203.0.113.7:443 bad.example -' '2 203.0.113.7:443 - -' \
        '3 good.example:443 tls.example -' '4 bad.example:443 good.example -' \
        '5 good.example:443 Good.Example. -' '6 good.example:443 good.example%2f.bad.example -' \
        '7 https://good.example/a tls.example -' '8 http://good.example/a - -' |
      "$@" "$program" --config "$sites" --state-dir "$state" --squid-acl --format '%URI %ssl::>sni' 2>&1 | clean)
check "external ACL" '1 OK message="TLS name bad.example: blacklist" log="TLS name bad.example: blacklist"
2 ERR message="no rule matched" log="no rule matched"
3 OK message="TLS name tls.example: blacklist" log="TLS name tls.example: blacklist"
4 OK message="blacklist" log="blacklist"
5 ERR message="whitelist" log="whitelist"
6 OK message="invalid TLS name" log="invalid TLS name"
7 OK message="TLS name tls.example: blacklist" log="TLS name tls.example: blacklist"
8 ERR message="whitelist" log="whitelist"' "$out"

# The rewriter's block page names the URL that decided.
out=$(printf '%s\n' '0 203.0.113.7:443 10.0.0.7/- - CONNECT bad.example' \
        '1 203.0.113.7:443 10.0.0.7/- - CONNECT -' |
      "$@" "$program" --config "$sites" --state-dir "$state" --squid-rewrite \
          --format '%>a/%>A %un %>rm %ssl::>sni' --block-page 'http://127.0.0.1:9/blocked?r=%r&u=%u' 2>&1 | clean)
check "rewrite" '0 OK status=302 url="http://127.0.0.1:9/blocked?r=blacklist&u=https%3A%2F%2Fbad.example%2F" message="TLS name bad.example: blacklist" log="TLS name bad.example: blacklist"
1 ERR message="no rule matched" log="no rule matched"' "$out"

# Nothing to judge by: blocked with the problem (not BH), unless --fail-open;
# a line that does not fit is blocked either way.
missing=$(at "$work/missing.conf")
for open in "" --fail-open; do
    out=$(printf '%s\n' '1 203.0.113.7:443 good.example -' '2 alice' |
          "$@" "$program" --config "$missing" --state-dir "$state" --squid-acl $open \
              --format '%URI %ssl::>sni' 2>/dev/null | clean | sed 's/ log=.*//')
    first="1 OK message=\"filter unavailable: $missing: cannot read"
    [ -n "$open" ] && first="1 ERR message=\"filter unavailable: $missing: cannot read"
    case "$out" in
    "$first"*"
2 OK message=\"filter unavailable: request line not judged: the line has 1 value where the format (%URI %ssl::>sni) has 2\"") ;;
    *) printf 'FAIL: cannot judge %s\n%s\n' "$open" "$out"; failures=$((failures + 1)) ;;
    esac
done
[ $failures -eq 0 ] || { echo "$failures failure(s); work folder $work"; trap - EXIT; exit 1; }
echo "TLS name OK"
