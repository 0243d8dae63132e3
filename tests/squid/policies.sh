#!/bin/sh
# policies.sh BUILD_DIR: one zype-host external ACL serving several policies
# through a real Squid. The same URL gets each policy's verdict: by client
# address (curl --interface 127.0.0.2 and 127.0.0.3), by user through Squid's
# basic authentication (basic_ncsa_auth, an htpasswd file), and by a time
# window that holds now against one that does not (both worked out from the
# local time when the script starts). Then, while requests of every policy
# keep coming, one policy's configuration is broken: that policy keeps its
# last good rules and every other answer stays as it was. Last, a broken
# policy file at "squid -k reconfigure" leaves the last one that loaded serving.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-policies"
ncsa=/usr/lib/squid/basic_ncsa_auth
[ -x "$ncsa" ] || { echo "FAIL: $ncsa missing (Debian's squid package holds it)"; exit 1; }

echo ok >"$work/www/ok"
mkdir -p "$work/www/page"; echo page >"$work/www/page/x"
page=$origin/page/x
etc=$work/etc

rules() { # rules FILE PATTERN...: a configuration that blocks the patterns
    file=$1; shift
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n' >"$file"
    printf '[groups]\n01 = Blocked | UD\n[blacklist]\n' >>"$file"
    printf '%s\n' "$@" >>"$file"
}
rules "$etc/pass.conf" '*://nothing.example/*'
rules "$etc/block.conf" "http://127.0.0.1:$origin_port/page/*"
rules "$etc/bob.conf" "http://127.0.0.1:$origin_port/page/*"

# Windows from the local time now: one from 30 minutes ago to an hour ahead,
# one from two to three hours ahead (each on the day it starts, which may be
# across midnight or the week's end).
windows=$("$python" -c '
import datetime
now = datetime.datetime.now()
def window(a, b):
    s, e = now + datetime.timedelta(minutes=a), now + datetime.timedelta(minutes=b)
    return "%s %s-%s" % (s.strftime("%a"), s.strftime("%H:%M"), e.strftime("%H:%M"))
print(window(-30, 60) + "|" + window(120, 180))')
holds=${windows%|*}; later=${windows#*|}
echo "windows: holds now '$holds', later '$later'"

cat >"$etc/policies" <<POLICIES
# Staff by address, a lab by address, two users, two time windows, everyone else.
[policy staff]
config = pass.conf
sources = 127.0.0.2, 2001:db8:7::/48

[policy lab]
config = block.conf
sources = 127.0.0.3/32

[policy alice]
config = pass.conf
users = Alice

[policy bob]
config = bob.conf
users-file = bob.users

[policy open-now]
config = pass.conf
sources = 127.0.0.4
time = $holds

[policy open-later]
config = pass.conf
sources = 127.0.0.5
time = $later

[policy default]
config = block.conf
POLICIES
echo bob >"$etc/bob.users"

"$helper" --check "$etc/policies" >"$work/check.out" 2>&1 || { fail "--check on the policy file"; cat "$work/check.out"; }

if command -v htpasswd >/dev/null 2>&1; then
    htpasswd -bc "$etc/htpasswd" alice alice-pw 2>/dev/null
    htpasswd -b "$etc/htpasswd" bob bob-pw 2>/dev/null
else
    printf 'alice:%s\nbob:%s\n' "$(openssl passwd -apr1 alice-pw)" "$(openssl passwd -apr1 bob-pw)" >"$etc/htpasswd"
fi

{ squid_conf_head; cat <<CONF
auth_param basic program $ncsa $etc/htpasswd
auth_param basic children 2
auth_param basic realm zype
acl loopback src 127.0.0.0/8
acl users_net src 127.0.0.6
acl authenticated proxy_auth REQUIRED
external_acl_type zype ttl=0 negative_ttl=0 children-max=3 children-startup=3 concurrency=10 %SRC %un %URI $helper --policies $etc/policies --squid-acl --format %SRC,%un,%URI
acl zype_blocked external zype
http_access deny users_net !authenticated
http_access deny zype_blocked
http_access allow loopback
http_access deny all
CONF
} >"$work/squid.conf"

squid_start "$work/squid.conf" || exit 1

from() { status_of "$page" --interface "$@"; }
expect() { # expect STATUS WHAT CURL-ARGS...
    want=$1; what=$2; shift 2
    got=$(from "$@")
    [ "$got" = "$want" ] || fail "$what: $got, not $want"
}
expect 200 "staff (127.0.0.2)" 127.0.0.2
expect 403 "lab (127.0.0.3)" 127.0.0.3
expect 200 "user alice" 127.0.0.6 -U alice:alice-pw
expect 403 "user bob" 127.0.0.6 -U bob:bob-pw
expect 407 "no user on the users' network" 127.0.0.6
expect 200 "the window that holds now ($holds)" 127.0.0.4
expect 403 "the window that does not hold now ($later): everyone else" 127.0.0.5
grep -q 'ea=policy%20staff:%20' "$work/var/log/access.log" || fail "access.log names no policy in %ea"
grep -q 'ea=policy%20lab:%20blacklist' "$work/var/log/access.log" || fail "the lab's block is not named in %ea"

# A broken configuration of one policy while requests of the others keep coming.
load() { # load TAG CURL-ARGS...: statuses of requests until $work/stop exists
    tag=$1; shift
    while [ ! -e "$work/stop" ]; do
        echo "$(from "$@")" >>"$work/load.$tag"
    done
}
rm -f "$work/stop" "$work"/load.*
load staff 127.0.0.2 & p1=$!
load lab 127.0.0.3 & p2=$!
load alice 127.0.0.6 -U alice:alice-pw & p3=$!
load bob 127.0.0.6 -U bob:bob-pw & p4=$!
sleep 2
printf '[main]\ndwMode = zero\n[blacklist]\n' >"$etc/bob.conf"
sleep 4
touch "$work/stop"; wait $p1 $p2 $p3 $p4
for pair in staff:200 lab:403 alice:200 bob:403; do
    tag=${pair%:*}; want=${pair#*:}
    total=$(wc -l <"$work/load.$tag")
    wrong=$(grep -cvx "$want" "$work/load.$tag")
    [ "$total" -gt 5 ] || fail "$tag: only $total requests during the load"
    [ "$wrong" -eq 0 ] || fail "$tag: $wrong of $total answers were not $want while bob.conf was broken"
done
grep -q 'bob.conf: line 2: .*refused' "$work/var/log/cache.log" || fail "cache.log does not say that bob.conf was refused"
expect 403 "bob after his broken configuration (the last good rules)" 127.0.0.6 -U bob:bob-pw

# Fixed again: bob's own configuration now passes the page.
rules "$etc/bob.conf" '*://nothing.example/*'
# A changed file is read once it has held still from one look to the next.
tries=0
while [ "$(from 127.0.0.6 -U bob:bob-pw)" != 200 ] && [ $tries -lt 20 ]; do
    sleep 0.5; tries=$((tries + 1))
done
expect 200 "bob after his configuration was fixed" 127.0.0.6 -U bob:bob-pw
expect 403 "lab after bob's configuration was fixed" 127.0.0.3

# A broken policy file at "squid -k reconfigure": the new helpers start on
# it and serve the last policy file that loaded, kept in their state folder.
cp "$etc/policies" "$work/policies.good"
printf '[policy staff]\nsources = 127.0.0.2\n' >"$etc/policies"
"$squid" -f "$work/squid.conf" -k reconfigure
tries=0
until grep -q "does not load; serving the last policies that loaded" "$work/var/log/cache.log" ||
      [ $tries -ge 60 ]; do
    sleep 0.5; tries=$((tries + 1))
done
wait_for_ok
expect 200 "staff after a reconfigure on a broken policy file" 127.0.0.2
expect 403 "lab after a reconfigure on a broken policy file" 127.0.0.3
grep -q "policies: line 2: policy staff names no config" "$work/var/log/cache.log" ||
    fail "cache.log does not name the broken policy file"
grep -q "does not load; serving the last policies that loaded" "$work/var/log/cache.log" ||
    fail "the helpers of the reconfigure did not serve the last-good policies"
cmp -s "$work/inst/var/lib/zype"/policies.*.last-good "$work/policies.good" ||
    fail "the last-good copy is not the policy file that loaded"

squid_result policies
