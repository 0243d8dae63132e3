#!/bin/sh
# failclosed.sh BUILD_DIR: a configuration that is emptied, caught half-written
# and rewritten in place while blacklisted requests flow through a real Squid
# (external ACL mode), with a "squid -k reconfigure" while the file is empty:
# not one of them passes. The helpers refuse each text that is not whole, the
# new helpers of the reconfigure serve the last-good copy from their state
# folder, and that copy is never a refused text.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-failclosed"

echo ok >"$work/www/ok"
mkdir -p "$work/www/blocked"; echo secret >"$work/www/blocked/x"
conf=$work/etc/live.conf
{
    printf '# A configuration long enough to be caught half-written.\n'
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n'
    printf '[groups]\n01 = Blocked | UD\n[whitelist]\n'
    i=0; while [ $i -lt 200 ]; do printf '*://allowed-%d.example/*\n' $i; i=$((i + 1)); done
    printf '[blacklist]\nhttp://127.0.0.1:%s/blocked/*\n' "$origin_port"
} >"$work/etc/good.conf"
cp "$work/etc/good.conf" "$conf"
{ squid_conf_head; cat <<CONF
external_acl_type zype ttl=0 negative_ttl=0 children-max=3 children-startup=3 concurrency=10 %URI $helper --config $conf --squid-acl
acl zype_blocked external zype
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
} >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1
[ "$(status_of "$origin/blocked/x")" = 403 ] || fail "blacklisted request not 403 at start"
[ "$(status_of "$origin/ok")" = 200 ] || fail "allowed request not 200 at start"

# Three loops of blacklisted requests, until told to stop (at most 4000 each).
: >"$work/codes"
rm -f "$work/stop"
loop() {
    n=0
    while [ ! -e "$work/stop" ] && [ $n -lt 4000 ]; do
        printf '%s\n' "$(status_of "$origin/blocked/x?$1-$n")" >>"$work/codes"
        n=$((n + 1))
    done
}
loop a & la=$!
loop b & lb=$!
loop c & lc=$!
sleep 1
: >"$conf"                                    # emptied
sleep 2.5
"$squid" -f "$work/squid.conf" -k reconfigure # new helpers start on the empty file
sleep 2.5
size=$(wc -c <"$work/etc/good.conf")
cut=$((size / 2))
while [ "$(head -c $cut "$work/etc/good.conf" | tail -c 1)" = "" ] ||
      [ "$(head -c $cut "$work/etc/good.conf" | tail -c 1 | od -An -c | tr -d ' ')" = '\n' ]; do
    cut=$((cut + 1))
done
head -c $cut "$work/etc/good.conf" >"$conf"    # caught half-written, in place
sleep 2.5
cat "$work/etc/good.conf" >"$conf"              # whole again, rewritten in place
sleep 1.5
touch "$work/stop"
wait $la $lb $lc

# A request is blocked (403) or, while Squid reconfigures, not answered at all
# (000); anything else reached the origin or was answered wrongly.
total=$(wc -l <"$work/codes")
blocked=$(grep -c '^403$' "$work/codes")
passed=$(grep -vc '^403$\|^000$' "$work/codes")
echo "blacklisted requests: $total, blocked $blocked, passed or answered otherwise $passed"
[ "$blocked" -ge 100 ] || fail "only $blocked requests were answered"
[ "$passed" -eq 0 ] ||
    fail "$passed of $total blacklisted requests were not blocked: $(sort "$work/codes" | uniq -c | tr '\n' ' ')"
log=$work/var/log/cache.log
grep -q 'live.conf: holds no settings' "$log" || fail "cache.log does not name the empty file"
grep -q 'live.conf: its last line has no line end' "$log" || fail "cache.log does not name the cut file"
grep -q "does not load; serving the last configuration that loaded" "$log" ||
    fail "the helpers of the reconfigure did not serve the last-good copy"
copies=$(ls "$work/inst/var/lib/zype"/live.conf.*.last-good 2>/dev/null | wc -l)
[ "$copies" -eq 1 ] || fail "$copies last-good copies in the state folder"
cmp -s "$work/inst/var/lib/zype"/live.conf.*.last-good "$work/etc/good.conf" ||
    fail "the last-good copy is not the whole configuration"
[ "$(status_of "$origin/ok")" = 200 ] || fail "allowed request not 200 at the end"
[ "$(status_of "$origin/blocked/x")" = 403 ] || fail "blacklisted request not 403 at the end"
squid_result "fail closed"
