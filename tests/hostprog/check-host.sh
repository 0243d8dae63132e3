#!/bin/sh
# check-host.sh PROGRAM [RUNNER...]: the host program run as a user and as
# Squid run it: verdicts in words and as JSON, both Squid helper protocols with
# channel IDs and CONNECT targets, strict options, bounded input, write errors,
# configuration errors, warnings and safe reloads.
set -u
program=$1; shift
data=$(cd "$(dirname "$0")/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
native=yes
[ $# -gt 0 ] && native=""

# A path as the program sees it (Wine reaches the Unix root through Z:).
path() { if [ -n "$native" ]; then printf '%s' "$1"; else printf 'Z:%s' "$1"; fi; }

check() { # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAIL: %s\nexpected:\n%s\nactual:\n%s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}
contains() { # contains NAME NEEDLE TEXT
    case "$3" in
    *"$2"*) ;;
    *) printf 'FAIL: %s\nmissing: %s\nin:\n%s\n' "$1" "$2" "$3"; failures=$((failures + 1)) ;;
    esac
}
clean() { tr -d '\r'; }
untimed() { sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z //'; } # drops the time of a stderr line

# Squid's modes keep a last-good copy in the state folder: one of the test's own.
cp "$data/sites.conf" "$work/sites.conf"
sites=$(path "$work/sites.conf")
state=$(path "$work/state")

# --- Words on the shell (built-in configuration) ---------------------------
out=$("$@" "$program" http://good.example/a http://bad.example/b http://shop.example/x.jpg \
      http://www.ads.example/x 2>&1 | clean)
check "shell verdicts" "PASS whitelist http://good.example/a
BLOCK blacklist http://bad.example/b
PASS no rule matched http://shop.example/x.jpg
BLOCK blacklist http://www.ads.example/x" "$out"

# --- CONNECT targets and both schemes ----------------------------------------
out=$("$@" "$program" --config "$sites" bad.example:443 tls.example:443 good.example:443 \
      http://tls.example/ 2>&1 | clean)
check "CONNECT targets" "BLOCK blacklist bad.example:443
BLOCK blacklist tls.example:443
PASS whitelist good.example:443
PASS no rule matched http://tls.example/" "$out"

# --- JSON: every field of the record ------------------------------------------
out=$("$@" "$program" --config "$sites" --json http://bad.example/b 2>&1 | clean)
check "json" '{"url":"http://bad.example/b","verdict":"BLOCK","reason":"blacklist","message":"blacklist","dwVerdict":1,"dwMode":0,"szCategoryGroupId":"01","szCategoryGroupName":"Blocked","szCategoryCode":"UD","szCategoryName":"User defined","dwCredLevel":3,"szCredGroupName":"","dwCredScore":81,"szRealIP":"","dwReason":1,"dwGroupValue":0,"szResultGroupId":"01","szResultCode":"UD","dwScoreThreshold":0}' "$out"

# --- External ACL: channel IDs, the acl's arguments, CONNECT, words for %ea ----
long="http://good.example/$(printf '%2100s' '' | tr ' ' a).html"
out=$(printf '0 http://bad.example/b -\n7 http://good.example/a -\nhttp://bad.example/x\n3 tls.example:443 extra args\n5 %s -\n6 http://good.example/crlf -\r\n8 http://bad.example/last' "$long" |
      "$@" "$program" --config "$sites" --state-dir "$state" --squid-acl 2>&1 | clean)
check "squid acl" '0 OK message="blacklist" log="blacklist"
7 ERR message="whitelist" log="whitelist"
OK message="blacklist" log="blacklist"
3 OK message="blacklist" log="blacklist"
5 OK message="URL too long" log="URL too long"
6 ERR message="whitelist" log="whitelist"
8 OK message="blacklist" log="blacklist"' "$out"

# --- A raw NUL or control byte makes a URL invalid: blocked, never judged cut ------
out=$(printf '1 http://good.example/\000.bad.example/ -\n2 http://good.example/a\001b -\n3 http://good.example%%00.bad.example/ -\n4 http://good.example/%%00 -\n' |
      "$@" "$program" --config "$sites" --squid-acl 2>&1 | clean)
check "invalid URLs" '1 OK message="invalid URL" log="invalid URL"
2 OK message="invalid URL" log="invalid URL"
3 OK message="invalid URL" log="invalid URL"
4 ERR message="whitelist" log="whitelist"' "$out"

# --- Request lines that do not fit --format are never judged ---------------------
# Each case: FORMAT|LINE|ANSWER (without the channel ID 1 that every line has).
unfit='request line not judged: '
while IFS='|' read -r format line answer; do
    out=$(printf '1 %s\n' "$line" | "$@" "$program" --config "$sites" --squid-acl --channel-ids --format "$format" 2>"$work/err" | clean)
    check "--format $format: $line" "1 $answer" "$out"
done <<'CASES'
%URI|alice http://bad.example/|BH message="request line not judged: 'alice' where the format (%URI) has the URL is neither a URL nor a CONNECT host:port"
%URI|http%3A//bad.example/%7E -|BH message="request line not judged: 'http%3A//bad.example/%7E' where the format (%URI) has the URL is neither a URL nor a CONNECT host:port"
%URI||BH message="request line not judged: '' does not fit %URI"
%URI|- -|BH message="request line not judged: '-' where the format (%URI) has the URL is neither a URL nor a CONNECT host:port"
%SRC,%un,%URI|127.0.0.1 alice http://bad.example/ -|OK message="blacklist" log="blacklist"
%SRC,%un,%URI|127.0.0.1 - good.example:443 -|ERR message="whitelist" log="whitelist"
%SRC %un %URI|127.0.0.1 http://bad.example/|BH message="request line not judged: the line has 2 values where the format (%SRC %un %URI) has 3 and the acl's '-' one more"
%SRC,%un,%URI|127.0.0.1 http://bad.example/ -|BH message="request line not judged: the line has 3 values where the format (%SRC %un %URI) has 3 and the acl's '-' one more"
%SRC,%#un,%URI|127.0.0.1 http://bad.example/ -|BH message="request line not judged: '-' where the format (%SRC %#un %URI) has the URL is neither a URL nor a CONNECT host:port"
%SRC,%un,%URI|127.0.0.1 bob x http://bad.example/ -|OK message="blacklist" log="blacklist"
%URI,%SRC|http://bad.example/ 127.0.0.1 -|OK message="blacklist" log="blacklist"
CASES
said=$(printf '1 alice http://bad.example/\n2 bob http://bad.example/\n' | "$@" "$program" --squid-acl 2>&1 >/dev/null | clean | untimed)
check "the first unfit line is said in cache.log, once" "zype-host: ${unfit}'alice' where the format (%URI) has the URL is neither a URL nor a CONNECT host:port (--format %URI; said once, every such line is answered alike)" "$said"

# --- url_rewrite_program: redirect to the block page, no change on a pass -----
extras="127.0.0.1/- - GET myip=127.0.0.1 myport=3128"
out=$(printf '0 http://bad.example/a?b=c %s\n1 http://good.example/ %s\n2 %s %s\n' "$extras" "$extras" "$long" "$extras" |
      "$@" "$program" --config "$sites" --state-dir "$state" --squid-rewrite \
          --block-page 'http://127.0.0.1:9/blocked?r=%r&c=%c&u=%u&p=100%%' 2>&1 | clean)
check "squid rewrite" '0 OK status=302 url="http://127.0.0.1:9/blocked?r=blacklist&c=&u=http%3A%2F%2Fbad.example%2Fa%3Fb%3Dc&p=100%" message="blacklist" log="blacklist"
1 ERR message="whitelist" log="whitelist"
2 OK status=302 url="http://127.0.0.1:9/blocked?r=URL%20too%20long&c=&u='"$(printf '%s' "$long" | sed 's|://|%3A%2F%2F|; s|/|%2F|g')"'&p=100%" message="URL too long" log="URL too long"' "$out"

# --- What each mode answers when it cannot judge, with and without --fail-open ---
# No configuration that loads (and no last-good copy), or a line that does not
# fit: the external ACL answers BH (Squid denies), the rewriter redirects to the
# block page; --fail-open lets the filter's absence pass, never a bad line.
cp "$data/broken.conf" "$work/unloadable.conf"
none=$(path "$work/unloadable.conf")
page='http://127.0.0.1:9/blocked?r=%r&c=%c&u=%u'
unavailable="filter unavailable: $none: line 2: dwMode needs a 32-bit number, not 'zero'"
runner="$*"
# shellcheck disable=SC2086
set -- $runner "$program"
while IFS='|' read -r config mode open line answer; do
    [ "$config" = none ] && config=$none || config=$sites
    set -- "$@" --config "$config" --squid-$mode
    [ "$mode" = rewrite ] && set -- "$@" --block-page "$page"
    [ -n "$open" ] && set -- "$@" --fail-open
    out=$(printf '4 %s\n' "$line" | "$@" 2>/dev/null | clean)
    set -- $runner "$program"
    check "cannot judge: $mode ${open:+--fail-open }$config '$line'" "4 $(printf '%s' "$answer" | sed "s|UNAVAILABLE|$unavailable|g; s|NONE|$none|g")" "$out"
done <<CASES
none|acl||http://good.example/ -|BH message="NONE: line 2: dwMode needs a 32-bit number, not 'zero'"
none|acl|open|http://bad.example/ -|ERR message="UNAVAILABLE" log="UNAVAILABLE"
none|rewrite||http://good.example/ $extras|OK status=302 url="http://127.0.0.1:9/blocked?r=filter%20unavailable&c=&u=http%3A%2F%2Fgood.example%2F" message="UNAVAILABLE" log="UNAVAILABLE"
none|rewrite||good.example:443 $extras|OK status=302 url="http://127.0.0.1:9/blocked?r=filter%20unavailable&c=&u=good.example%3A443" message="UNAVAILABLE" log="UNAVAILABLE"
none|rewrite|open|http://bad.example/ $extras|BH message="NONE: line 2: dwMode needs a 32-bit number, not 'zero'"
sites|acl|open|alice http://bad.example/|BH message="request line not judged: 'alice' where the format (%URI) has the URL is neither a URL nor a CONNECT host:port"
sites|rewrite||alice $extras|OK status=302 url="http://127.0.0.1:9/blocked?r=filter%20unavailable&c=&u=" message="filter unavailable: request line not judged: 'alice' where the format (URL %>a/%>A %un %>rm myip=%la myport=%lp) has the URL is neither a URL nor a CONNECT host:port" log="filter unavailable: request line not judged: 'alice' where the format (URL %>a/%>A %un %>rm myip=%la myport=%lp) has the URL is neither a URL nor a CONNECT host:port"
sites|rewrite||http://bad.example/ 127.0.0.1|OK status=302 url="http://127.0.0.1:9/blocked?r=filter%20unavailable&c=&u=" message="filter unavailable: request line not judged: the line has 2 values where the format (URL %>a/%>A %un %>rm myip=%la myport=%lp) has 6" log="filter unavailable: request line not judged: the line has 2 values where the format (URL %>a/%>A %un %>rm myip=%la myport=%lp) has 6"
sites|rewrite|open|http://bad.example/ 127.0.0.1|BH message="request line not judged: the line has 2 values where the format (URL %>a/%>A %un %>rm myip=%la myport=%lp) has 6"
CASES
# shellcheck disable=SC2086
set -- $runner

# --- A URL longer than the library takes is never judged cut --------------------
padded="http://bad.example/$(printf '%2100s' '' | tr ' ' a).jpg"
out=$("$@" "$program" "$padded" 2>&1 | clean)
check "long URL on the shell" "ERROR URL too long $padded" "$out"

# --- Input lines are bounded: 65,536 bytes are a line, one more is refused ------
long_line() { # long_line CHANNEL BYTES: a request line of exactly BYTES bytes
    printf '%s http://bad.example/' "$1"
    printf "%$(($2 - ${#1} - 20))s" '' | tr ' ' a
    printf '\n'
}
for size in 65536 65537 200000; do
    { long_line 9 $size; printf '1 http://bad.example/\n'; } >"$work/long.in"
    [ "$(wc -c <"$work/long.in")" -eq $((size + 23)) ] || echo "FAIL: test input of $size bytes"
    out=$("$@" "$program" --squid-acl <"$work/long.in" 2>/dev/null | clean)
    first='9 BH message="request line longer than 65536 bytes refused"'
    [ $size -eq 65536 ] && first='9 OK message="URL too long" log="URL too long"'
    check "line of $size bytes from a file" "$first
1 OK message=\"blacklist\" log=\"blacklist\"" "$out"
    out=$(cat "$work/long.in" | "$@" "$program" --squid-acl 2>/dev/null | clean)
    check "line of $size bytes from a pipe" "$first
1 OK message=\"blacklist\" log=\"blacklist\"" "$out"
done

# --- Many requests in one pipe: every answer, in order ---------------------------
i=0; : >"$work/many.in"; : >"$work/many.expected"
while [ $i -lt 3000 ]; do
    printf '%d http://bad.example/%d\n%d http://good.example/%d\n' $i $i $((i + 1)) $i >>"$work/many.in"
    printf '%d OK message="blacklist" log="blacklist"\n%d ERR message="whitelist" log="whitelist"\n' $i $((i + 1)) >>"$work/many.expected"
    i=$((i + 2))
done
"$@" "$program" --config "$sites" --state-dir "$state" --squid-acl <"$work/many.in" 2>/dev/null | clean >"$work/many.out"
check "3000 piped requests" "$(cat "$work/many.expected")" "$(cat "$work/many.out")"

# --- Strict options ---------------------------------------------------------------
for case in "0|zype-host 1|--version" "0|usage: zype-host|--help" "2|--config needs an argument|--config" \
            "2|unknown option --frobnicate|--frobnicate" "2|--squid-rewrite needs --block-page|--squid-rewrite" \
            "2|--block-page is used only with --squid-rewrite|--block-page x http://a/" \
            "2|URL arguments are not taken|--squid-acl http://a/" "2|--block-page needs an argument|--squid-rewrite --block-page" \
            "2|--block-page holds '%q'|--squid-rewrite --block-page http://b.example/?%q" \
            "2|--block-page needs an http:// or https:// URL|--squid-rewrite --block-page /blocked"; do
    want=${case%%|*}; rest=${case#*|}; text=${rest%%|*}; args=${rest#*|}
    # shellcheck disable=SC2086
    out=$("$@" "$program" $args 2>&1 </dev/null | clean); status=$?
    status=$("$@" "$program" $args </dev/null >/dev/null 2>&1; echo $?)
    check "exit status of $args" "$want" "$status"
    contains "message of $args" "$text" "$out"
done

# --- Configuration errors: named, with the system's reason ------------------------
out=$("$@" "$program" --config "$(path "$data")" http://a/ 2>&1 | clean)
contains "a folder as configuration" "cannot read: is a directory" "$out"
out=$("$@" "$program" --config "$(path "$work/none.conf")" http://a/ 2>&1 | clean)
contains "a missing configuration" "none.conf: cannot read: " "$out"
{ printf '# '; head -c 16777216 /dev/zero | tr '\0' '#'; printf '\n[main]\n'; } >"$work/huge.conf"
out=$("$@" "$program" --check "$(path "$work/huge.conf")" 2>&1 | clean)
check "a configuration over 16 MB" "$(path "$work/huge.conf"): cannot read: larger than 16777216 bytes" "$out"
rm -f "$work/huge.conf"
if [ "$(id -u)" != 0 ] && [ -n "$native" ]; then
    cp "$data/sites.conf" "$work/secret.conf"; chmod 000 "$work/secret.conf"
    out=$("$program" --config "$work/secret.conf" http://a/ 2>&1)
    contains "an unreadable configuration" "secret.conf: cannot read: Permission denied" "$out"
fi
{ printf '[main]\n[blacklist]\n'; i=0; while [ $i -lt 501 ]; do printf 'http://site%d.example/*\n' $i; i=$((i + 1)); done; } >"$work/big.conf"
out=$("$@" "$program" --check "$(path "$work/big.conf")" 2>&1 | clean); status=$?
contains "more than 500 entries" "line 503: the blacklist has 501 entries; at most 500 are delivered" "$out"
status=$("$@" "$program" --check "$(path "$work/big.conf")" >/dev/null 2>&1; echo $?)
check "--check of an error" 1 "$status"
# A configuration is whole or refused, at --check as at every load.
: >"$work/empty.conf"
printf '# only a comment\n\n' >"$work/blank.conf"
printf '[blacklist]\n*://bad.example/*\n' >"$work/nomain.conf"
printf '[main]\ndwMode = 0\n[blacklist]\n*://bad.exa' >"$work/cut.conf"
printf '[main]\ndwEnableServerLookup = 1\ndwEnableCategoryChk = 1\nszBlockCategoryGroups = 1\n[categories]\n4A = Gambling\n[groups]\n01 = Leisure | 4A,ZZ,gambling\n' >"$work/meaning.conf"
for case in "empty.conf|holds no settings" "blank.conf|holds no settings" \
            "nomain.conf|has no [main] section" "cut.conf|its last line has no line end" \
            "meaning.conf|szBlockCategoryGroups names group '1', which [groups] does not define" \
            "meaning.conf|group 01 names category 'ZZ'" "meaning.conf|group 01 names category 'gambling'"; do
    file=${case%%|*}; text=${case#*|}
    out=$("$@" "$program" --check "$(path "$work/$file")" 2>&1 | clean)
    contains "--check of $file" "$(path "$work/$file"): $text" "$out"
    status=$("$@" "$program" --check "$(path "$work/$file")" >/dev/null 2>&1; echo $?)
    check "--check exit status of $file" 1 "$status"
done
out=$("$@" "$program" --check "$(path "$data/warnings.conf")" 2>&1 | clean)
contains "warning on blanks" "line 2: warning: ' gif' in szExclusionExtensions has blanks around it" "$out"
contains "warning on #" "line 5: warning: list entry holds \" #\"" "$out"
contains "--check of a good file" "OK (0 whitelist and 1 blacklist entries" "$out"

# --- The rating library's control file named by its full path (as /etc/zype/Zidarir.ini)
printf '[Host casino.example]\nCategories=4A\n' >"$work/ratings.ini"
{ printf '[main]\ndwMode = 0\ndwEnableServerLookup = 1\ndwEnableCategoryChk = 1\n'
  printf 'szBlockCategoryGroups = 01\nszZyufeInitArg1 = %s\n' "$(path "$work/ratings.ini")"
  printf '[categories]\n4A = Gambling\n[groups]\n01 = Leisure | 4A\n'; } >"$work/rated.conf"
out=$("$@" "$program" --config "$(path "$work/rated.conf")" http://casino.example/ http://free.example/ 2>&1 | clean)
check "control file by its full path" "BLOCK category 4A Gambling, group 01 Leisure http://casino.example/
PASS no rule matched http://free.example/" "$out"

if [ -n "$native" ]; then
    # --- A write error ends the program with a non-zero status ---------------------
    status=$("$program" http://bad.example/ >/dev/full 2>/dev/null; echo $?)
    check "write error" 3 "$status"

    # --- Copied without its library: the system's words, and BH instead of an exit
    cp "$program" "$work/alone"
    out=$("$work/alone" http://a/ 2>&1); status=$?
    check "lone program exit status" 1 "$status"
    contains "lone program names the library" "cannot load $work/libZypeUrlF.so: " "$out"
    contains "lone program gives the loader's reason" "No such file or directory" "$out"
    out=$(printf '4 http://a/\n' | "$work/alone" --squid-acl 2>/dev/null)
    contains "lone helper answers BH" '4 BH message="cannot load ' "$out"
    out=$(printf '4 http://a/ %s\n' "$extras" | "$work/alone" --squid-rewrite --block-page "$page" 2>/dev/null)
    contains "lone rewriter redirects to the block page" '4 OK status=302 url="http://127.0.0.1:9/blocked?r=filter%20unavailable&c=&u=http%3A%2F%2Fa%2F" message="filter unavailable: cannot load ' "$out"

    # --- A broken start: the last-good copy serves, else BH with the error --------
    cp "$data/broken.conf" "$work/start.conf"
    out=$(printf '1 http://bad.example/\n' | "$program" --config "$work/start.conf" --state-dir "$work/state" --squid-acl 2>"$work/err" | clean)
    check "broken start without a copy" '1 BH message="'"$work"'/start.conf: line 2: dwMode needs a 32-bit number, not '"'zero'"'"' "$out"
    cp "$data/sites.conf" "$work/start.conf"
    out=$(printf '1 http://bad.example/\n' | "$program" --config "$work/start.conf" --state-dir "$work/state" --squid-acl 2>"$work/err")
    check "good start" '1 OK message="blacklist" log="blacklist"' "$out"
    check "last-good copy" "$(cat "$data/sites.conf")" "$(cat "$work/state"/start.conf.*.last-good)"
    check "last-good copy is owner-only" "-rw-------" "$(ls -l "$work/state"/start.conf.*.last-good | cut -c1-10)"
    cp "$data/broken.conf" "$work/start.conf"
    out=$(printf '1 http://bad.example/\n' | "$program" --config "$work/start.conf" --state-dir "$work/state" --squid-acl 2>"$work/err")
    check "broken start with a copy" '1 OK message="blacklist" log="blacklist"' "$out"
    contains "broken start is loud" "WARNING: $work/start.conf does not load; serving the last configuration that loaded" "$(cat "$work/err")"

    # --- Reloads while serving: on SIGHUP, and when the file changes ----------------
    cp "$data/sites.conf" "$work/live.conf"
    mkfifo "$work/in"
    : >"$work/out" # asked before the helper's own redirection may have made it
    "$program" --config "$work/live.conf" --state-dir "$work/state" --squid-acl <"$work/in" >"$work/out" 2>"$work/err" &
    pid=$!
    exec 3>"$work/in"
    asked=0
    ask() { # ask LINE: sets $answer to the answer of one request line
        printf '%s\n' "$1" >&3
        asked=$((asked + 1)); tries=0
        while [ "$(wc -l <"$work/out")" -lt $asked ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
        answer=$(sed -n "${asked}p" "$work/out")
    }
    ask http://bad.example/; check "before reload" 'OK message="blacklist" log="blacklist"' "$answer"
    cp "$data/broken.conf" "$work/live.conf"; kill -HUP $pid
    ask http://bad.example/; check "broken reload keeps the old rules" 'OK message="blacklist" log="blacklist"' "$answer"
    contains "broken reload is reported" "refused, the configuration that loaded before keeps serving" "$(cat "$work/err")"
    check "copy kept after a broken reload" "$(cat "$data/sites.conf")" "$(cat "$work/state"/live.conf.*.last-good)"
    for bad in empty cut; do # emptied, then caught half-written, as `cp` and `cat >` do
        cp "$work/$bad.conf" "$work/live.conf"; kill -HUP $pid
        ask http://bad.example/; check "$bad reload keeps the old rules" 'OK message="blacklist" log="blacklist"' "$answer"
        check "copy kept after an $bad reload" "$(cat "$data/sites.conf")" "$(cat "$work/state"/live.conf.*.last-good)"
    done
    contains "empty reload is reported" "live.conf: holds no settings" "$(cat "$work/err")"
    cp "$data/other.conf" "$work/live.conf"; kill -HUP $pid
    ask http://bad.example/; check "reload on SIGHUP" 'ERR message="whitelist" log="whitelist"' "$answer"
    # A change of the file is noticed within a second or so without a signal.
    cp "$data/sites.conf" "$work/live.conf.tmp"; mv "$work/live.conf.tmp" "$work/live.conf"
    answer=""; round=0
    while [ $round -lt 60 ]; do
        ask http://bad.example/
        [ "$answer" = 'OK message="blacklist" log="blacklist"' ] && break
        sleep 0.1; round=$((round + 1))
    done
    check "reload on a changed file" 'OK message="blacklist" log="blacklist"' "$answer"
    exec 3>&-
    wait $pid
    check "exit at end of input" 0 $?

    # --- Every line on standard error starts with its time (ISO 8601) --------------
    iso='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z zype-host: '
    check "stderr lines carry their time" "" "$(grep -Ev "$iso" "$work/err")"
    contains "stderr has lines" "zype-host: loaded" "$(cat "$work/err")"

    # --- The state folder and its copies are the helper's own ----------------------
    # A broken start with a copy that is a link, group-writable, or another
    # user's: the copy is refused and the helper answers BH.
    run_broken() { # run_broken STATE: the answer of a helper whose file does not load
        cp "$data/broken.conf" "$work/victim.conf"
        printf '1 http://bad.example/\n' | "$program" --config "$work/victim.conf" --state-dir "$1" --squid-acl 2>"$work/err"
    }
    cp "$data/sites.conf" "$work/victim.conf"
    printf '1 http://bad.example/\n' | "$program" --config "$work/victim.conf" --state-dir "$work/own" --squid-acl >/dev/null 2>&1
    copy=$(ls "$work/own"/victim.conf.*.last-good)
    check "state folder is made owner-only" "drwx------" "$(ls -ld "$work/own" | cut -c1-10)"
    printf '[main]\ndwMode = 0\n' >"$work/planted.conf" # a policy that passes everything
    mv "$copy" "$copy.real"; ln -s "$work/planted.conf" "$copy"
    contains "a linked copy is not served" '1 BH message=' "$(run_broken "$work/own")"
    contains "a linked copy is named" "is a symbolic link; the copy is not served" "$(cat "$work/err")"
    rm "$copy"; mv "$copy.real" "$copy"; chmod 0620 "$copy"
    contains "a group-writable copy is not served" '1 BH message=' "$(run_broken "$work/own")"
    contains "a group-writable copy is named" "is writable by other users" "$(cat "$work/err")"
    chmod 0600 "$copy"
    check "the copy serves again" '1 OK message="blacklist" log="blacklist"' "$(run_broken "$work/own")"
    if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
        chown nobody "$copy"
        contains "another user's copy is not served" '1 BH message=' "$(run_broken "$work/own")"
        contains "another user's copy is named" "belongs to user $(id -u nobody)" "$(cat "$work/err")"
        chown 0 "$copy"
    fi
    mkdir -m 0777 "$work/open"
    run_broken "$work/open" >/dev/null
    contains "a folder others may write is refused" "the state folder $work/open is writable by other users" "$(cat "$work/err")"

    # --- A hang-up while the helper starts is a reload request, not its end --------
    # The handler comes before any start-up work: the system call trace shows it
    # in place before the filter library is opened. Then each of ten helpers
    # gets its hang-up as soon as the system shows the handler, in the middle
    # of its start. (The signal cannot be sent earlier without racing the
    # dynamic loader, which no program can handle; not for a sanitizer's build,
    # whose run-time takes milliseconds before main.)
    sanitized=""
    ldd "$program" 2>/dev/null | grep -q 'lib[at]san' && sanitized=yes
    if [ -z "$sanitized" ] && command -v strace >/dev/null 2>&1 &&
        strace -f -qq -e trace=rt_sigaction,openat -o "$work/trace" \
            "$program" --config "$work/live.conf" --state-dir "$work/state" --squid-acl </dev/null >/dev/null 2>&1; then
        order=$(grep -n -E 'rt_sigaction\(SIGHUP, \{sa_handler=0x|libZypeUrlF' "$work/trace" | head -1)
        case "$order" in
        *rt_sigaction*) ;;
        *) check "the hang-up handler is in place before the library opens" "rt_sigaction(SIGHUP ...) first" "$order" ;;
        esac
    fi
    mkfifo "$work/hold"
    exec 4<>"$work/hold"
    pids=""
    i=0
    while [ $i -lt 10 ] && [ -z "$sanitized" ]; do
        "$program" --config "$work/live.conf" --state-dir "$work/state" --squid-acl <"$work/hold" >/dev/null 2>&1 &
        pid=$!
        tries=0
        while [ $tries -lt 20000 ]; do
            tries=$((tries + 1))
            caught=""
            while read -r key value; do
                [ "$key" = SigCgt: ] && caught=$value
            done <"/proc/$pid/status" 2>/dev/null
            case "$caught" in *[13579bdf]) break ;; esac
        done
        kill -HUP $pid
        pids="$pids $pid"
        i=$((i + 1))
    done
    sleep 0.3
    alive=0
    for pid in $pids; do kill -0 $pid 2>/dev/null && alive=$((alive + 1)); done
    check "helpers alive after a hang-up at start" $i $alive
    for pid in $pids; do kill $pid 2>/dev/null; done
    exec 4>&-
fi

# --- The blocked log on a full disk: whole lines only, the loss said, back by itself ---
# A file size limit (as a full disk) cuts the third line's write; the cut is
# taken back, the loss counted and said, and once the file has room again
# (emptied here) the next block is written whole. Each answer leaves after
# its block's line is in the file, so the script waits for the answers.
if [ -n "$native" ] && command -v prlimit >/dev/null 2>&1; then
    blog=$work/full/blocked.log
    mkdir -p "$work/full"
    mkfifo "$work/full/requests"
    : >"$work/full/answers"
    # Standard error through a pipe: the limit is for regular files.
    { prlimit --fsize=250 "$program" --config "$sites" --blocked-log "$blog" <"$work/full/requests" \
          2>&1 >"$work/full/answers" | cat >"$work/full/said"; } &
    exec 5>"$work/full/requests"
    ask() { # ask N URL: sends URL, waits (bounded) for the N-th answer
        printf '%s\n' "$2" >&5
        tries=0
        while [ "$(wc -l <"$work/full/answers")" -lt "$1" ] && [ $tries -lt 400 ]; do
            sleep 0.05; tries=$((tries + 1))
        done
    }
    whole() { # whole NAME COUNT: the log holds COUNT lines, each one whole
        lines=$(grep -c ' REDIRECT$' "$blog"); all=$(wc -l <"$blog")
        ended=$(tail -c 1 "$blog" | od -An -c | tr -d ' ')
        check "$1" "$2 whole lines, ended" "$lines whole lines, $( [ "$all" -eq "$lines" ] && [ "$ended" = '\n' -o ! -s "$blog" ] && echo ended || echo "cut ($all lines, last byte $ended)")"
    }
    ask 1 http://bad.example/1
    ask 2 http://bad.example/2
    whole "blocked log before the limit" 2
    ask 3 http://bad.example/3
    whole "blocked log at the limit" 2
    : >"$blog"
    ask 4 http://bad.example/4
    whole "blocked log once it has room" 1
    grep -q 'bad.example/4 ' "$blog" || check "the line written when room came back" "bad.example/4" "$(cat "$blog")"
    exec 5>&-
    wait
    said=$(untimed <"$work/full/said")
    contains "the loss said" "zype-host: cannot write the blocked log $blog: File too large; 1 lines lost" "$said"
    contains "the recovery said" "zype-host: the blocked log $blog is written again" "$said"
    check "answers with a full blocked log" 4 "$(grep -c '^BLOCK blacklist http://bad.example/' "$work/full/answers")"
fi

# --- --check --as USER: every file a helper reads, tried as Squid's user -------
# Root reads a rating database that the proxy's user cannot: the plain check
# passes, the check as that user names the file and the system's reason.
if [ -n "$native" ] && [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    shared=$(mktemp -d)
    chmod 0755 "$shared"
    printf '[Engine]\nDatabase=%s\n' "$shared/ratings.zrdb" >"$shared/control.ini"
    echo not-a-database >"$shared/ratings.zrdb"
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\nszZyufeInitArg1 = %s\n[categories]\nUD = User defined\n[groups]\n01 = Blocked | UD\n[blacklist]\n*://bad.example/*\n' \
        "$shared/control.ini" >"$shared/zype.conf"
    mkdir "$shared/state" && chown nobody "$shared/state" && chmod 0700 "$shared/state"
    chmod 0644 "$shared/control.ini" "$shared/zype.conf"
    chmod 0600 "$shared/ratings.zrdb"
    # The build tree may sit where nobody cannot reach it (a clone under
    # /root): the check runs a copy of the program and its libraries.
    mkdir -m 0755 "$shared/bin"
    bin=$(dirname "$program")
    for f in "$program" "$bin/libZypeUrlF.so" "$bin/Zidarir.dll" "$bin/ZyQelDbg.dll"; do
        cp "$f" "$shared/bin/" && chmod a+rX "$shared/bin/$(basename "$f")"
    done
    asprogram=$shared/bin/$(basename "$program")
    out=$("$asprogram" --check "$shared/zype.conf" --as nobody --state-dir "$shared/state" 2>&1); status=$?
    contains "--as: the unreadable database" "$shared/ratings.zrdb: error: user nobody cannot read it (Permission denied)" "$out"
    check "--as: exit status with an unreadable file" 1 $status
    chmod 0644 "$shared/ratings.zrdb"
    out=$("$asprogram" --check "$shared/zype.conf" --as nobody --state-dir "$shared/state" 2>&1); status=$?
    contains "--as: every file readable" "as user nobody: OK" "$out"
    check "--as: exit status when all are readable" 0 $status
    chmod 0755 "$shared/state"; chown root "$shared/state"
    out=$("$asprogram" --check "$shared/zype.conf" --as nobody --state-dir "$shared/state" 2>&1)
    contains "--as: a state folder the user cannot write" "$shared/state: error: user nobody cannot read, write and enter it (Permission denied)" "$out"
    out=$("$program" --check "$shared/zype.conf" --as no-such-user-here 2>&1); status=$?
    check "--as: an unknown user" "--as no-such-user-here: no user no-such-user-here 1" "$(printf '%s\n' "$out" | tail -1) $status"
    out=$("$program" --config "$shared/zype.conf" --as nobody http://a/ 2>&1); status=$?
    check "--as only with --check" "zype-host: --as is used only with --check (zype-host --help lists the options) 2" "$(printf '%s\n' "$out" | untimed) $status"
    rm -rf "$shared"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"; exit 1
fi
echo "host program OK"
