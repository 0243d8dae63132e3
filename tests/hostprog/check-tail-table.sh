#!/bin/sh
# check-tail-table.sh PROGRAM TABLE [RUNNER...]: every row of the table of
# tails (tests/data/tails.tsv: URL, verdict, note, Squid's verdicts, and "="
# lines that give the one configuration) asked of the host program on the shell, in the external
# ACL protocol and in the url_rewrite protocol: each mode gives the table's
# verdict. The protocol lines carry the URL as Squid hands it on: a raw '#' as
# "%23".
set -u
program=$1; table=$2; shift 2
runner="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
native=yes
[ $# -gt 0 ] && native=""
path() { if [ -n "$native" ]; then printf '%s' "$1"; else printf 'Z:%s' "$1"; fi; }
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
tab=$(printf '\t')
{
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n'
    printf 'szExclusionExtensions = %s\n' "$(grep "^=exclude$tab" "$table" | cut -f2 | paste -sd, -)"
    printf '[categories]\nUD = User defined\n[groups]\n01 = Blocked | UD\n[whitelist]\n'
    grep "^=white$tab" "$table" | cut -f2
    printf '[blacklist]\n'
    grep "^=black$tab" "$table" | cut -f2
} >"$work/zype.conf"
config=$(path "$work/zype.conf")

row=0
set --
: >"$work/rows"; : >"$work/acl.in"; : >"$work/rewrite.in"
extras="127.0.0.1/- - GET myip=127.0.0.1 myport=3128"
while IFS="$tab" read -r url verdict note through; do
    case "$url" in '#'* | '='* | '') continue ;; esac
    row=$((row + 1))
    url=$(printf '%b' "$url")
    set -- "$@" "$url"
    printf '%s\t%s\n' "$verdict" "$note" >>"$work/rows"
    squid=$(printf '%s' "$url" | sed 's/#/%23/g')
    printf '%s %s -\n' "$row" "$squid" >>"$work/acl.in"
    printf '%s %s %s\n' "$row" "$squid" "$extras" >>"$work/rewrite.in"
done <"$table"
[ "$row" -gt 60 ] || fail "the table has $row rows"

clean() { tr -d '\r'; }
# shellcheck disable=SC2086
$runner "$program" --config "$config" --json -- "$@" 2>"$work/shell.err" | clean >"$work/shell.out"
# shellcheck disable=SC2086
$runner "$program" --config "$config" --squid-acl <"$work/acl.in" 2>"$work/acl.err" | clean >"$work/acl.out"
# shellcheck disable=SC2086
$runner "$program" --config "$config" --squid-rewrite --block-page 'http://127.0.0.1:9/?r=%r' \
    <"$work/rewrite.in" 2>"$work/rewrite.err" | clean >"$work/rewrite.out"
i=0
while IFS="$tab" read -r verdict note; do
    i=$((i + 1))
    for mode in shell acl rewrite; do
        answer=$(sed -n "${i}p" "$work/$mode.out")
        case "$mode:$answer" in
        shell:*'"verdict":"BLOCK"'*) got=BLOCK ;;
        shell:*'"verdict":"PASS"'*) got=PASS ;;
        acl:"$i OK "* | rewrite:"$i OK status=302 "*) got=BLOCK ;;
        acl:"$i ERR "* | rewrite:"$i ERR "*) got=PASS ;;
        *) got="'$answer'" ;;
        esac
        [ "$got" = "$verdict" ] || fail "$mode: row $i ($note): $verdict expected, got $got"
    done
done <"$work/rows"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed (work folder kept: $work)"; trap - EXIT; exit 1
fi
echo "table of tails OK: $row rows in three modes"
