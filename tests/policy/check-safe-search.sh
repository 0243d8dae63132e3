#!/bin/sh
# check-safe-search.sh PROGRAM DATA [RUNNER...]: zype-host's safe search and
# rewrite rules as Squid's rewriter runs them, DATA the shipped safe-search
# data file: a pupil's CONNECT and search answered with the safe URL in
# rewrite-url, its words and the counter's reason; staff's untouched; the
# external ACL mode judges the request as sent; a rule that does not compile
# and a data file that does not read whole refuse the policy file (--check
# and the helper), naming file and line; the build tree's program finds the
# data file where an installed one does.
set -u
program=$1; data=$2; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
native=yes
[ $# -gt 0 ] && native=""
runner="$*" # wine-run.sh for the Windows build, else nothing
path() { if [ -n "$native" ]; then printf '%s' "$1"; else printf 'Z:%s' "$1"; fi; }
run() { $runner "$program" "$@" 2>&1 | tr -d '\r' | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z //'; }
expect() { # expect NAME EXPECTED ACTUAL
    [ "$2" = "$3" ] && return
    printf 'FAIL: %s\nexpected:\n%s\nactual:\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
}
# Rewrite rules need RE2, which the Windows build lacks.
rules=yes
[ -n "$native" ] || rules=""

printf '[main]\ndwMode = 0\n[blacklist]\n*://casino.example/*\n' >"$work/pass.conf"
{
    printf '[policy staff]\nconfig = pass.conf\nsources = 10.1.0.0/16\n\n'
    printf '[policy pupils]\nconfig = pass.conf\nsafe-search = on\nyoutube = strict\n'
    [ -n "$rules" ] && printf 'rewrite = s@^http://go\\.example/@http://casino.example/@\n'
} >"$work/policies"
cp "$data" "$work/safe-search.conf"
policies=$(path "$work/policies")
ss=$(path "$work/safe-search.conf")
state=$(path "$work/state")

out=$(printf '%s\n' \
    '1 www.google.com:443 10.9.0.5/- - CONNECT myip=- myport=-' \
    '2 www.google.com:443 10.1.0.5/- - CONNECT myip=- myport=-' \
    '3 http://www.bing.com/search?q=x&adlt=off 10.9.0.5/- - GET myip=- myport=-' \
    '4 m.youtube.com:443 10.9.0.5/- - CONNECT myip=- myport=-' |
    $runner "$program" --policies "$policies" --safe-search-file "$ss" --state-dir "$state" --squid-rewrite \
        --channel-ids --block-page 'http://block.example/?u=%u' 2>/dev/null | tr -d '\r')
w1='policy pupils: safe search: www.google.com -> forcesafesearch.google.com'
w3='policy pupils: safe search: www.bing.com + adlt=strict'
w4='policy pupils: safe search: m.youtube.com -> restrict.youtube.com'
expect "rewrite mode" "1 OK rewrite-url=\"forcesafesearch.google.com:443\" message=\"$w1\" log=\"$w1\"
2 ERR message=\"policy staff: no rule matched\" log=\"policy staff: no rule matched\"
3 OK rewrite-url=\"http://www.bing.com/search?q=x&adlt=strict\" message=\"$w3\" log=\"$w3\"
4 OK rewrite-url=\"restrict.youtube.com:443\" message=\"$w4\" log=\"$w4\"" "$out"

out=$(printf '1 10.9.0.5 www.google.com:443\n' |
    $runner "$program" --policies "$policies" --safe-search-file "$ss" --state-dir "$state" --squid-acl \
        --channel-ids --format '%SRC %URI' 2>/dev/null | tr -d '\r')
expect "the external ACL judges the request as sent" \
    '1 ERR message="policy pupils: no rule matched" log="policy pupils: no rule matched"' "$out"

if [ -n "$rules" ]; then
    out=$(run --policies "$policies" --safe-search-file "$ss" --client 10.9.0.5 http://go.example/)
    expect "a rewritten URL is the one judged" \
        "BLOCK policy pupils: blacklist (rewrite rule 1: http://go.example/ -> http://casino.example/) http://go.example/" "$out"
    printf 'rewrite = s@([a@b@\n' >>"$work/policies"
    out=$(run --check "$policies" --safe-search-file "$ss")
    case "$out" in
    *"$policies: line 10: rewrite pattern ([a does not compile: "*) ;;
    *) expect "--check names the rule that does not compile" "...line 10: rewrite pattern ([a does not compile: ..." "$out" ;;
    esac
    sed -i '$d' "$work/policies"
fi

# A data file that does not read whole refuses the policy file, at --check and in the helper.
printf '[engine e]\nnames = www.e.test\n' >"$work/safe-search.conf"
bad="$ss: line 2: engine e (line 1) needs either safe-name or strict-name and moderate-name"
out=$(run --check "$policies" --safe-search-file "$ss")
expect "--check with a bad data file" "$policies: line 7: safe-search data $bad" "$out"
out=$(printf '1 www.google.com:443 10.9.0.5/- - CONNECT myip=- myport=-\n' |
    $runner "$program" --policies "$policies" --safe-search-file "$ss" --state-dir "$(path "$work/state2")" \
        --squid-rewrite --channel-ids --block-page 'http://block.example/?r=%r' 2>/dev/null | tr -d '\r')
expect "the helper with a bad data file" "1 OK status=302 url=\"http://block.example/?r=filter%20unavailable\" message=\"filter unavailable: $policies: line 7: safe-search data $bad\" log=\"filter unavailable: $policies: line 7: safe-search data $bad\"" "$out"

# Without --safe-search-file: the build tree's share/zype/safe-search.conf,
# as an installed program reads PREFIX/share/zype/.
out=$(run --policies "$policies" --client 10.9.0.5 www.bing.com:443)
expect "the data file beside the program" "PASS policy pupils: safe search: www.bing.com -> strict.bing.com www.bing.com:443" "$out"

[ $failures -eq 0 ] && echo "check-safe-search: OK" && exit 0
echo "check-safe-search: $failures failure(s)"; exit 1
