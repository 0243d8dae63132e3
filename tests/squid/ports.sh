#!/bin/sh
# ports.sh BUILD_DIR: a port that another process takes between the moment
# squid_prepare picks it and the moment Squid binds it does not fail the
# check: squid_start moves Squid and the origin to new ports (in squid.conf
# and the files under etc/ that name them), keeps the first attempt's logs,
# and the helpers then judge as configured.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-ports"
echo ok >"$work/www/ok"
mkdir -p "$work/www/blocked"; echo secret >"$work/www/blocked/x"
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n[groups]\n01 = Blocked | UD\n[blacklist]\nhttp://127.0.0.1:%s/blocked/*\n' \
    "$origin_port" >"$work/etc/acl.conf"
{ squid_conf_head; cat <<CONF
external_acl_type zype ttl=0 negative_ttl=0 concurrency=10 %URI $helper --config $work/etc/acl.conf --squid-acl
acl zype_blocked external zype
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
} >"$work/squid.conf"
# Another process takes the proxy's port; it says when it holds it.
mkfifo "$work/held"
"$python" -c "
import socket, sys, time
s = socket.socket(); s.bind(('127.0.0.1', $proxy_port)); s.listen()
open(sys.argv[1], 'w').write('held\n'); time.sleep(120)" "$work/held" &
holder=$!
read -r _ <"$work/held"
taken=$proxy_port
squid_start "$work/squid.conf" || fail "squid_start with a taken port"
[ "$proxy_port" != "$taken" ] || fail "Squid still on the taken port $taken"
grep -q "127.0.0.1:$proxy_port\$" "$work/squid.conf" || fail "squid.conf does not name the new port"
[ -f "$work/var/log/cache.log.attempt1" ] || fail "the first attempt's cache.log is not kept"
[ "$(status_of "$origin/blocked/x")" = 403 ] || fail "the moved origin's blocked folder answered $(status_of "$origin/blocked/x")"
[ "$(status_of "$origin/ok")" = 200 ] || fail "the moved origin's allowed file"
kill "$holder" 2>/dev/null
squid_result ports
