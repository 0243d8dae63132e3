#!/bin/sh
# import.sh BUILD_DIR: a squidGuard setup imported by zype-import-squidguard
# serves a real Squid with the lines the import writes into its squid.conf:
# the same URL passes for the source the squidGuard configuration lets through
# (curl --interface 127.0.0.2) and is redirected to the block page, with the
# client, the policy and the category filled in, for everyone else
# (127.0.0.3); a URL no dest lists passes for both.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-import"

echo ok >"$work/www/ok"
mkdir -p "$work/www/page" "$work/www/free"
echo page >"$work/www/page/x"
echo free >"$work/www/free/x"
sg=$work/etc/squidguard
mkdir -p "$sg/db/blocked" "$sg/db/white"
# The origin's host is an address: a URL entry lists its page folder.
echo "127.0.0.1/page" >"$sg/db/blocked/urls"
echo "nothing.example" >"$sg/db/white/domains"
cat >"$sg/squidGuard.conf" <<CONF
dbhome $sg/db
logdir $work/var/log

src staff {
    ip 127.0.0.2
}
dest white {
    domainlist white/domains
}
dest blocked {
    urllist blocked/urls
}
acl {
    staff {
        pass all
    }
    default {
        pass white !blocked all
        redirect http://block.example/?a=%a&s=%s&t=%t&u=%u
    }
}
CONF
"$work/inst/bin/zype-import-squidguard" "$sg/squidGuard.conf" "$work/etc/imported" >"$work/import.out" 2>&1 ||
    { cat "$work/import.out"; echo "FAIL: import"; exit 1; }
grep -q "^url_rewrite_program $helper --policies " "$work/etc/imported/squid.conf" ||
    fail "squid.conf does not name the installed zype-host: $(grep url_rewrite_program "$work/etc/imported/squid.conf")"

{ squid_conf_head; grep -v '^#' "$work/etc/imported/squid.conf"; cat <<CONF
acl loopback src 127.0.0.0/8
http_access allow loopback
http_access deny all
CONF
} >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1

location() { curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -x "127.0.0.1:$proxy_port" --interface "$1" "$2"; }
got=$(location 127.0.0.2 "$origin/page/x")
[ "$got" = "200 " ] || fail "staff (127.0.0.2) $origin/page/x: '$got', not passed"
got=$(location 127.0.0.3 "$origin/page/x")
want="302 http://block.example/?a=127.0.0.3&s=default&t=blocked&u=http%3A%2F%2F127.0.0.1%3A$origin_port%2Fpage%2Fx"
[ "$got" = "$want" ] || fail "everyone else (127.0.0.3) $origin/page/x: '$got', not '$want'"
for client in 127.0.0.2 127.0.0.3; do
    got=$(location $client "$origin/free/x")
    [ "$got" = "200 " ] || fail "$client $origin/free/x: '$got', not passed"
done
squid_result "squid import"
