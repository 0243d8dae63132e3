#!/bin/sh
# bench-directory.sh [BUILD_DIR [USERS]]: bench_directory against a slapd of
# its own on loopback (scripts/slapd-lib.sh) holding USERS more people (1000),
# each in the group pupils: look-ups per second with p50 and p99, cached and
# not (bench/README.md).
set -u
cd "$(dirname "$0")/.."
build=${1:-build/linux}
count=${2:-1000}
. scripts/slapd-lib.sh
dir=$(mktemp -d /tmp/zype-bench-ldap.XXXXXX)
trap 'slapd_stop; rm -rf "$dir"' EXIT INT TERM
slapd_more_people=$(i=0; while [ $i -lt "$count" ]; do printf 'bench%d ' $i; i=$((i + 1)); done)
slapd_prepare "$dir"
slapd_start || exit 1
# Every bench user in the pupils.
{
    printf 'dn: cn=pupils,ou=groups,%s\nchangetype: modify\nadd: member\n' "$slapd_base"
    for name in $slapd_more_people; do printf 'member: uid=%s,ou=people,%s\n' "$name" "$slapd_base"; done
} >"$dir/members.ldif"
ldapmodify -x -H "$slapd_uri" -D "$slapd_admin" -w admin-pw -f "$dir/members.ldif" >/dev/null || exit 1
ZYPE_BENCH_LDAP_URI=$slapd_uri ZYPE_BENCH_LDAP_BASE=$slapd_base \
ZYPE_BENCH_LDAP_BIND_DN="cn=proxy,ou=services,$slapd_base" ZYPE_BENCH_LDAP_PASSWORD=proxy-pw \
ZYPE_BENCH_LDAP_USERS=$count "$build/bin/bench_directory" --benchmark_min_time=2
