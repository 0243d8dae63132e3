#!/bin/sh
# check-disguise-table.sh PROGRAM TABLE [RUNNER...]: every row of the table of
# disguises (tests/data/disguises.tsv: URL, blacklist entry, verdict, plain
# form, note) asked of the host program on the shell, in the external ACL
# protocol and in the url_rewrite protocol, each against a configuration that
# holds the row's one blacklist entry: each mode gives the table's verdict, and
# an invalid URL (plain form "-") is blocked with the words "invalid URL".
# Squid strips tab, CR and LF from a URL (uri_whitespace) before a helper sees
# it: the protocol lines carry the URL without them. A row for "https://HOST/"
# is also asked as a CONNECT target, HOST:443, as Squid writes one.
set -u
program=$1; table=$2; shift 2
runner="$*"
work=$(mktemp -d)
failures=0
# A failed run keeps its folder (each run's output, standard error and exit
# status) and says where it is.
trap 'if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "work folder kept: $work"; fi' EXIT
native=yes
[ $# -gt 0 ] && native=""
path() { if [ -n "$native" ]; then printf '%s' "$1"; else printf 'Z:%s' "$1"; fi; }
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

# One folder per blacklist entry: its configuration and its rows, one file per
# URL (the bytes themselves) and a list "ROW VERDICT INVALID".
tab=$(printf '\t')
row=0; entries=0
while IFS="$tab" read -r url entry verdict plain note; do
    case "$url" in '#'* | '') continue ;; esac
    row=$((row + 1))
    dir=$(grep -lxF -- "$entry" "$work"/*/entry 2>/dev/null | head -1)
    if [ -z "$dir" ]; then
        entries=$((entries + 1)); dir=$work/$entries; mkdir "$dir"
        printf '%s\n' "$entry" >"$dir/entry"
        printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n[groups]\n01 = Blocked | UD\n[blacklist]\n%s\n' "$entry" >"$dir/zype.conf"
    else
        dir=$(dirname "$dir")
    fi
    printf '%b' "$url" >"$dir/url.$row"
    invalid=""; [ "$plain" = - ] && invalid=invalid
    printf '%s %s %s\n' "$row" "$verdict" "$invalid" >>"$dir/rows"
    printf '%s\n' "$note" >"$dir/note.$row"
done <"$table"
[ "$row" -gt 50 ] || fail "the table has $row rows"

clean() { tr -d '\r'; }
# run OUT INPUT ARGS...: the program on INPUT; its output in OUT (carriage
# returns dropped), its standard error in OUT.err, its exit status (Wine's)
# in OUT.status. A status other than 0 is a failure of its own.
run() {
    out=$1; input=$2; shift 2
    # shellcheck disable=SC2086
    $runner "$program" "$@" <"$input" >"$out.raw" 2>"$out.err"
    status=$?
    echo "$status" >"$out.status"
    clean <"$out.raw" >"$out"
    [ "$status" -eq 0 ] || fail "$(basename "$out") of $(dirname "$out"): exit status $status, standard error: $(head -c 600 "$out.err")"
}
# The evidence of a run, for a failure: its exit status and standard error.
evidence() { printf '(exit status %s, %s lines out, standard error: %s)' "$(cat "$1.status")" \
    "$(wc -l <"$1")" "$(head -c 300 "$1.err" | tr '\n' ' ')"; }
extras="127.0.0.1/- - GET myip=127.0.0.1 myport=3128"
# expect MODE ROW VERDICT INVALID ANSWER: ANSWER is the program's line for the row
expect() {
    words="" want=PASS
    [ "$3" = BLOCK ] && want=BLOCK
    case "$1:$5" in
    shell:*'"verdict":"BLOCK"'*) got=BLOCK ;;
    shell:*'"verdict":"PASS"'*) got=PASS ;;
    acl:"$2 OK "* | rewrite:"$2 OK status=302 "*) got=BLOCK ;;
    acl:"$2 ERR "* | rewrite:"$2 ERR "*) got=PASS ;;
    *) got="'$5'" ;;
    esac
    case "$5" in *'message="invalid URL"'* | *'"message":"invalid URL"'*) words=invalid ;; esac
    note=$(cat "$dir/note.$2")
    [ "$got" = "$want" ] || fail "$1: row $2 ($note): $want expected, got $got $(evidence "$dir/$1.out")"
    [ "$words" = "$4" ] || fail "$1: row $2 ($note): words '$5', invalid URL expected: ${4:-no}"
}
for dir in "$work"/*/; do
    dir=${dir%/}
    config=$(path "$dir/zype.conf")
    # The shell: every URL of the entry as an argument, answered as JSON (one
    # line each, whatever bytes the URL holds).
    set --
    while read -r n verdict invalid; do set -- "$@" "$(cat "$dir/url.$n")"; done <"$dir/rows"
    run "$dir/shell.out" /dev/null --config "$config" --json -- "$@"
    i=0
    while read -r n verdict invalid; do
        i=$((i + 1))
        expect shell "$n" "$verdict" "$invalid" "$(sed -n "${i}p" "$dir/shell.out")"
    done <"$dir/rows"
    # Squid's two protocols; the channel ID is the row number.
    : >"$dir/acl.in"; : >"$dir/rewrite.in"; : >"$dir/asked"
    while read -r n verdict invalid; do
        line=$(tr -d '\t\r\n' <"$dir/url.$n")
        authority=$(printf '%s' "$line" | sed -n 's|^https://\([^/]*\)/$|\1|p')
        case "$authority" in '' | *:[0-9]*) ;; *) authority=$authority:443 ;; esac
        for target in "$line" $authority; do
            printf '%s %s -\n' "$n" "$target" >>"$dir/acl.in"
            printf '%s %s %s\n' "$n" "$target" "$extras" >>"$dir/rewrite.in"
            printf '%s %s %s\n' "$n" "$verdict" "$invalid" >>"$dir/asked"
        done
    done <"$dir/rows"
    run "$dir/acl.out" "$dir/acl.in" --config "$config" --squid-acl
    run "$dir/rewrite.out" "$dir/rewrite.in" --config "$config" --squid-rewrite \
        --block-page 'http://127.0.0.1:9/?r=%r'
    for mode in acl rewrite; do
        i=0
        while read -r n verdict invalid; do
            i=$((i + 1))
            expect $mode "$n" "$verdict" "$invalid" "$(sed -n "${i}p" "$dir/$mode.out")"
        done <"$dir/asked"
    done
done

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"; exit 1
fi
echo "table of disguises OK: $row rows in three modes"
