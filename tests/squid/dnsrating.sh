#!/bin/sh
# dnsrating.sh BUILD_DIR: zype-host as Squid's helper rates from the DNS
# rating service: the zone zype-ratings wrote from a category tree, served by
# NSD, then through Unbound as each proxy's cache, then over HTTPS (Unbound's
# DNS over HTTPS) with this Squid as the rating library's proxy, with basic
# authentication. Blocked categories answer 403, the rest pass.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
. tests/dnsrating/servers-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-dnsrating"
trap 'squid_stop; dns_stop' EXIT INT TERM
dns_install

dns_tree "$work/tree"
"$build/bin/zype-ratings" zone "$work/tree" rating.zype.test "$work/etc/zone.db" \
    >"$work/zone.out" || fail "zype-ratings zone"
named-checkzone rating.zype.test "$work/etc/zone.db" >/dev/null && nsd-checkzone rating.zype.test "$work/etc/zone.db" >/dev/null || fail "the zone as written does not load"
nsd_port=$(dns_free_port); unbound_port=$(dns_free_port); doh_port=$(dns_free_port)
nsd_start "$work/etc/zone.db" "$nsd_port" || exit 1
unbound_start "$unbound_port" "$nsd_port" "$doh_port" || exit 1

# The rating library's control file lies beside it.
library=$work/inst/lib/zype
printf '[Service]\nZone = rating.zype.test.\nCaFile = %s\n' "$work/tls/cert.pem" >"$library/dnsrating.ini"
printf 'rater:%s\n' "$(openssl passwd -apr1 'proxy-Pw')" >"$work/etc/passwd"
echo ok >"$work/www/ok"

policy() { # policy FILE OPTION-LINES: blocks gambling and malware; news passes
    sh scripts/ratings-policy.sh dnsrating.ini 01,02 01=4A:gambling 02=27:malware 03=31:news |
        awk -v extra="$2" '{ print } /^\[main\]$/ { printf "%s", extra }' >"$1"
}
conf() { # conf POLICY: Squid with zype-host on POLICY; CONNECT to the DoH port
         # with the rating library's credentials passes first
    { squid_conf_head; cat <<CONF
auth_param basic program /usr/lib/squid/basic_ncsa_auth $work/etc/passwd
auth_param basic realm zype
acl authed proxy_auth REQUIRED
acl CONNECT method CONNECT
acl doh port $doh_port
http_access allow CONNECT doh authed
external_acl_type zype ttl=0 negative_ttl=0 children-max=3 children-startup=3 concurrency=10 %URI $helper --config $1 --squid-acl
acl zype_blocked external zype
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
    } >"$work/squid.conf"
}
check() { # check WHAT
    for url in http://www.casino.example/ http://evil.example/x http://news.example/sport/betting/today; do
        got=$(status_of "$url"); [ "$got" = 403 ] || fail "$1: $url answered $got, not 403"
    done
    got=$(status_of "$origin/ok"); [ "$got" = 200 ] || fail "$1: $origin/ok answered $got"
    grep -q 'TCP_DENIED/403\|GET http://www.casino.example/ 403' "$work/var/log/access.log" || fail "$1: access log"
}

dns="dwEnableZyufeDns = 1\ndwLookupTimeout = 1000\ndwCacheSize = 10000\ndwCacheLifetime = 60\ndwErrMode = 1\n"
for server in "NSD $nsd_port" "Unbound $unbound_port"; do
    set -- $server
    policy "$work/etc/dns-$1.conf" "szLookupServer = 127.0.0.1\ndwLookupPort = $2\n$dns"
    conf "$work/etc/dns-$1.conf"
    squid_start "$work/squid.conf" || exit 1
    check "$1"
    squid_stop
done
grep -q ' casino.example.rating.zype.test. TXT IN' "$work/unbound.log" || fail "Unbound was not asked"

# A policy's pass order decides over DNS as over the local database, with the
# same [Order]: news (31) first, like an imported whitelist, passes its URL
# that gambling's prefix covers; gambling and malware stay blocked.
"$build/bin/zype-ratings" compile "$work/tree" "$library/tree.zrdb" >"$work/compile.out" || fail "compile"
order='[Order]\nCategories = 31, 4A, 27\n'
for source in "[Engine]\nDatabase = tree.zrdb\nSnapshots = $work/var/snapshots\n" \
              "[Service]\nZone = rating.zype.test.\n"; do
    printf "$source$order" >"$library/dnsrating.ini"
    policy "$work/etc/order.conf" "szLookupServer = 127.0.0.1\ndwLookupPort = $unbound_port\n$dns"
    conf "$work/etc/order.conf"
    squid_start "$work/squid.conf" || exit 1
    for url in http://www.casino.example/ http://evil.example/x; do
        got=$(status_of "$url"); [ "$got" = 403 ] || fail "order, $(head -1 "$library/dnsrating.ini"): $url answered $got, not 403"
    done
    got=$(status_of http://news.example/sport/betting/today)
    [ "$got" != 403 ] || fail "order, $(head -1 "$library/dnsrating.ini"): news.example/sport/betting/today blocked"
    squid_stop
done
printf '[Service]\nZone = rating.zype.test.\nCaFile = %s\n' "$work/tls/cert.pem" >"$library/dnsrating.ini"

# Over HTTPS through this Squid, authenticated.
policy "$work/etc/doh.conf" "szLookupServer = 127.0.0.1\ndwLookupPort = $doh_port\ndwEnableZyufeDns = 0\ndwLookupTimeout = 2000\ndwCacheSize = 10000\ndwCacheLifetime = 60\ndwErrMode = 1\ndwEnableProxy = 1\nszProxyServer = 127.0.0.1\ndwProxyPort = $proxy_port\nszProxyUser = rater\nszProxyPassword = proxy-Pw\n"
conf "$work/etc/doh.conf"
: >"$work/var/log/access.log"
squid_start "$work/squid.conf" || exit 1
check "DoH"
grep -q "^CONNECT 127.0.0.1:$doh_port 200 ea=" "$work/var/log/access.log" ||
    fail "no CONNECT of the rating library in Squid's log: $(head -5 "$work/var/log/access.log")"
grep -rq 'proxy-Pw' "$work/var/log" && fail "the proxy password is in a log"
dns_stop
squid_result "squid dnsrating"
