#!/bin/sh
# check-policies.sh PROGRAM [RUNNER...]: zype-host with a policy file, as a
# shell user and as Squid's external ACL runs it: each client, user and time
# gets its own policy's verdict, named in the words and in --json; no policy
# is a block; --check reads every configuration and reports what can never
# match; a policy file that does not load is refused.
set -u
program=$1; shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
native=yes
[ $# -gt 0 ] && native=""
runner="$*" # wine-run.sh for the Windows build, else nothing
path() { if [ -n "$native" ]; then printf '%s' "$1"; else printf 'Z:%s' "$1"; fi; }
run() { $runner "$program" "$@" 2>&1 | tr -d '\r' | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z //'; } # stderr lines without their time
expect() { # expect NAME EXPECTED ACTUAL
    [ "$2" = "$3" ] && return
    printf 'FAIL: %s\nexpected:\n%s\nactual:\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
}

printf '[main]\ndwMode = 0\n[blacklist]\n*://games.example/*\n*://games.example:*/*\n' >"$work/staff.conf"
printf '[main]\ndwMode = 0\n[blacklist]\n*://news.example/*\n*://news.example:*/*\n' >"$work/pupils.conf"
printf '# pupils\nAnna\nanna@school\n' >"$work/pupils.users"
cat >"$work/policies" <<'EOF_POLICIES'
[policy staff]
config = staff.conf
sources = 10.1.0.0/16, 2001:db8:7::/48

[policy pupils]
config = pupils.conf
users-file = pupils.users
time = Mon-Fri 08:00-16:00

[policy lab]
config = staff.conf
sources = 10.7.0.0/16
EOF_POLICIES
policies=$(path "$work/policies")
state=$(path "$work/state") # Squid's modes keep last-good copies there

out=$(run --policies "$policies" --client 10.1.2.3 http://games.example/ http://news.example/)
expect "staff by address" "BLOCK policy staff: blacklist http://games.example/
PASS policy staff: no rule matched http://news.example/" "$out"

out=$(run --policies "$policies" --client 10.9.9.9 --user ANNA --at '2026-12-25 15:59' \
      http://games.example/ http://news.example/)
expect "pupils in school hours" "PASS policy pupils: no rule matched http://games.example/
BLOCK policy pupils: blacklist http://news.example/" "$out"

out=$(run --policies "$policies" --client 10.9.9.9 --user anna --at '2026-12-26 09:00' http://games.example/)
expect "pupils on Saturday: no policy" "BLOCK no policy http://games.example/" "$out"

out=$(run --policies "$policies" --client 2001:db8:7::1 --json http://games.example/)
case "$out" in
*'"message":"policy staff: blacklist","policy":"staff",'*) ;;
*) expect "json names the policy" '..."policy":"staff"...' "$out" ;;
esac
out=$(run --policies "$policies" --client 10.9.9.9 --json http://games.example/)
case "$out" in
*'"verdict":"BLOCK","reason":"no policy","message":"no policy","policy":null,'*) ;;
*) expect "json of no policy" '..."policy":null...' "$out" ;;
esac

# Squid's external ACL: the client and the user come from the request line
# (Squid escapes the user name).
out=$(printf '1 10.1.0.9 - http://games.example/ -\n2 10.7.3.3 - http://games.example/ -\n3 10.9.0.1 - http://games.example/ -\n4 10.1.0.9 anna%%40school http://news.example/ -\n' |
      run --policies "$policies" --state-dir "$state" --squid-acl --format '%SRC %#un %URI')
expect "external ACL by address" '1 OK message="policy staff: blacklist" log="policy staff: blacklist"
2 OK message="policy lab: blacklist" log="policy lab: blacklist"
3 OK message="no policy" log="no policy"
4 ERR message="policy staff: no rule matched" log="policy staff: no rule matched"' "$out"

# url_rewrite_program: the client and the user come from Squid's default
# url_rewrite_extras ("%>a/%>A %un %>rm myip=%la myport=%lp").
out=$(printf '1 http://games.example/ 10.1.0.9/- - GET myip=127.0.0.1 myport=3128\n2 http://games.example/ 10.9.0.9/- - GET myip=127.0.0.1 myport=3128\n' |
      run --policies "$policies" --state-dir "$state" --squid-rewrite --block-page 'http://block.example/?r=%r')
expect "rewrite by address" '1 OK status=302 url="http://block.example/?r=blacklist" message="policy staff: blacklist" log="policy staff: blacklist"
2 OK status=302 url="http://block.example/?r=no%20policy" message="no policy" log="no policy"' "$out"

# --check: every configuration once, and what can never match.
cat >>"$work/policies" <<'EOF_POLICIES'

[policy everyone]
config = pupils.conf

[policy lab-2]
config = staff.conf
sources = 10.7.1.0/24

[policy late]
config = staff.conf
time = 13:00-12:00
EOF_POLICIES
# (A configuration's path is the policy file's folder joined with the system's separator.)
out=$(run --check "$policies" | sed 's|\\|/|g')
expect "--check" "policy staff:
$(path "$work/staff.conf"): OK (0 whitelist and 2 blacklist entries, 0 categories, 0 groups)
policy pupils:
$(path "$work/pupils.conf"): OK (0 whitelist and 2 blacklist entries, 0 categories, 0 groups)
$policies: warning: policy lab-2 (line 17) can never match: policy lab before it takes every request it would take
$policies: warning: policy late (line 21) can never match: policy everyone before it takes everyone
$policies: warning: policy late (line 21): time window 13:00-12:00 crosses midnight and lasts 23 hours; 12:00-13:00 is the time within one day
$policies: OK (6 policies, 2 configurations)" "$out"
printf '[main]\ndwMode = x\n' >"$work/pupils.conf"
out=$(run --check "$policies")
case "$out" in
*"pupils.conf: line 2: "*) ;;
*) expect "--check names the broken configuration" "...pupils.conf: line 2: ..." "$out" ;;
esac
$runner "$program" --check "$policies" >/dev/null 2>&1 && expect "--check of a broken configuration fails" 1 0

# A policy file that does not load: the shell refuses, Squid's helper answers BH.
printf '[policy a]\nsources = 10.0.0.0/8\n' >"$work/broken"
broken=$(path "$work/broken")
out=$(run --policies "$broken" http://x.example/)
expect "broken policy file" "zype-host: $broken: line 2: policy a names no config" "$out"
out=$(printf '5 10.0.0.1 http://x.example/ -\n' | $runner "$program" --policies "$broken" --state-dir "$state" --squid-acl --format '%SRC %URI' 2>/dev/null | tr -d '\r')
expect "broken policy file in Squid's mode" "5 BH message=\"$broken: line 2: policy a names no config\"" "$out"

[ $failures -eq 0 ] && echo "check-policies: OK" && exit 0
echo "check-policies: $failures failure(s)"; exit 1
