#!/bin/sh
# urltruth.sh BUILD_DIR: the URL zype-host judges is the URL Squid fetches.
#
# One Squid, four ports: "open" (no filter), the external ACL (a block is 403),
# the external ACL with a deny_info block page naming the reason (%o), and
# url_rewrite_program (a block is a redirect). A probe external ACL, asked
# first on every port, records the raw lines Squid writes to its helpers. For
# each URL of the table below, sent byte for byte by a raw client:
#   - through "open", the origin receives the very URL the probe recorded;
#   - zype-host on the shell, given that URL, decides as the ACL port and the
#     rewrite port do (403 / redirect exactly when the shell says BLOCK);
#   - whatever serves the blacklisted page through "open" is 403 and a redirect
#     through the filtering ports, never 200.
# Then the table of disguises (tests/data/disguises.tsv) and the table of
# tails (tests/data/tails.tsv) through both modes, each row's verdict kept.
# Then a rewriter whose configuration does not load: a redirect to the block
# page with the reason "filter unavailable", no 200 and no tunnel; and the same
# with --fail-open, which passes.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-urltruth"

open_port=$(free_port); page_port=$(free_port); rw_port=$(free_port)
squid_more_ports="open_port page_port rw_port" # moved with the others when one was taken

echo ok >"$work/www/ok"; echo blocked page >"$work/www/blocked.html"
mkdir -p "$work/www/private" "$work/www/public"
echo secret >"$work/www/private/x"; echo public >"$work/www/public/x"
# Names resolve from a hosts file of this Squid's own; any other name is asked
# of a resolver on loopback, where none answers.
printf '127.0.0.1 ok.example good.example bad.example www.ads.example %s\n' \
    good.example%00.x.ads.example good.example%2f.x.ads.example >"$work/etc/hosts"

rules() { # rules FILE: the blacklist and whitelist every mode judges by
    cat >"$1" <<CONF
[main]
dwMode = 0
dwEnableServerLookup = 0
[categories]
UD = User defined
[groups]
01 = Blocked | UD
[whitelist]
*://good.example/*
[blacklist]
http://ok.example:$origin_port/private/*
*://bad.example/*
*://bad.example:$origin_port/*
*://*.ads.example/*
*://*.ads.example:$origin_port/*
CONF
}
rules "$work/etc/acl.conf"
rules "$work/etc/rewrite.conf"

# The probe: records each line as it arrives and never matches.
cat >"$work/probe.py" <<'PY'
import sys
log = open(sys.argv[1], "ab", buffering=0)
for line in sys.stdin.buffer:
    log.write(line)
    words = line.split()
    channel = words[0] + b" " if words and words[0].isdigit() else b""
    sys.stdout.buffer.write(channel + b"ERR\n")
    sys.stdout.buffer.flush()
PY
# The raw client: METHOD TARGET PORT, TARGET in the bytes to send; prints
# "STATUS|LOCATION|first line of the body".
cat >"$work/client.py" <<'PY'
import os, socket, sys
method, raw, port = sys.argv[1], os.fsencode(sys.argv[2]), int(sys.argv[3])
if method == "CONNECT":
    host = raw
else:
    host = raw.split(b"/")[2]
request = method.encode() + b" " + raw + b" HTTP/1.1\r\nHost: " + host + b"\r\nConnection: close\r\n\r\n"
s = socket.create_connection(("127.0.0.1", port), timeout=20)
s.sendall(request)
reply = b""
while b"\r\n\r\n" not in reply or method != "CONNECT":
    chunk = s.recv(65536)
    if not chunk:
        break
    reply += chunk
head, _, body = reply.partition(b"\r\n\r\n")
lines = head.split(b"\r\n")
status = lines[0].split(b" ")[1].decode() if len(lines[0].split(b" ")) > 1 else "none"
location = ""
for line in lines[1:]:
    if line.lower().startswith(b"location:"):
        location = line[9:].strip().decode("latin-1")
first = body.split(b"\n")[0].decode("latin-1") if method != "CONNECT" else ""
print(status + "|" + location + "|" + first)
PY

# The target the origin received last (from its log), escaped as Squid escapes the raw bytes
# it hands its helpers (quotes, "\", brackets, "~<>{}|^`", blanks, control
# bytes and bytes of 0x80 and above; never "%").
cat >"$work/fetched.py" <<'PY'
import re, sys
lines = [l for l in open(sys.argv[1], encoding="utf-8", errors="surrogateescape") if '"GET ' in l]
logged = lines[-1].split('"GET ', 1)[1].rsplit(' HTTP/1.1"', 1)[0]
# The origin's log writes "\" as "\\" and control bytes as "\xHH".
logged = re.sub(r"\\(\\|x[0-9a-fA-F]{2})",
                lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1)[1:], 16)), logged)
target = logged.encode("latin-1")
print("".join(chr(b) if 0x20 < b < 0x7F and chr(b) not in "\"'\\[]~<>{}|^`" else "%%%02X" % b
              for b in target))
PY

{ squid_conf_head; cat <<CONF
http_port 127.0.0.1:$open_port name=open
http_port 127.0.0.1:$page_port name=page
http_port 127.0.0.1:$rw_port name=rw
hosts_file $work/etc/hosts
dns_nameservers 127.0.0.1
acl open_port myportname open
acl page_port myportname page
acl rw_port myportname rw
external_acl_type probe ttl=0 negative_ttl=0 concurrency=10 %URI $python $work/probe.py $work/var/probe.log
acl probe external probe
external_acl_type zype ttl=0 negative_ttl=0 children-max=3 children-startup=3 concurrency=10 %URI $helper --config $work/etc/acl.conf --squid-acl
acl zype_blocked external zype
acl zype_page external zype
deny_info $origin/blocked.html?why=%o zype_page
url_rewrite_program $helper --config $work/etc/rewrite.conf --squid-rewrite --block-page $origin/blocked.html?r=%r&u=%u
url_rewrite_children 3 startup=3 concurrency=10
url_rewrite_access allow rw_port
url_rewrite_access deny all
http_access deny probe
http_access allow open_port
http_access allow rw_port
http_access deny page_port zype_page
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
} >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1

site="http://ok.example:$origin_port"
say() { printf 'FAIL: %s\n' "$*"; }
ask() { "$python" "$work/client.py" "$@" 2>/dev/null || echo "none||"; }
probe_lines() { wc -l <"$work/var/probe.log" 2>/dev/null || echo 0; }

# METHOD TARGET (as printf %b reads it; SITE stands for the origin by name).
cases=$(cat <<'CASES'
GET SITE/private/x
GET SITE/public/x
GET SITE/%2570rivate/x
GET SITE/%70rivate/x
GET SITE/private/%25
GET SITE/public/%25
GET SITE/private/%00
GET SITE/public/%2e%2e/private/x
GET SITE/public/%2E%2E/private/x
GET SITE/public/..%2fprivate/x
GET SITE/public/%2e./private/x
GET SITE/public%2f..%2fprivate/x
GET SITE/private/%22q
GET SITE/private/"q
GET SITE/public/"q
GET SITE/public/'q
GET SITE/public/~q
GET SITE/private/%7e
GET SITE/private/a\\b
GET SITE/public\\..\\private/x
GET SITE/private/\0303\0251
GET SITE/public/\0303\0251
GET SITE/PRIVATE/x
GET SITE/public/\0001x
GET SITE/private/\0177
GET http://Bad.Example:PORT/public/x
GET http://user:pw@bad.example:PORT/public/x
GET http://bad.example.:PORT/public/x
GET http://good.example:PORT/public/x
GET http://good.example%00.x.ads.example:PORT/public/x
GET http://good.example%2f.x.ads.example:PORT/public/x
GET http://good.example%2F.x.ads.example:PORT/public/x
CONNECT bad.example:443
CONNECT good.example%00.x.ads.example:443
CONNECT www.ads.example:443
CASES
)
printf '%s\n' "$cases" | while read -r method target; do
    target=$(printf '%b' "$target" | sed "s|SITE|$site|; s|PORT|$origin_port|")
    before=$(probe_lines)
    open=$(ask "$method" "$target" "$open_port")
    after=$(probe_lines)
    if [ "$after" -ne $((before + 1)) ]; then
        # Squid refused the request before asking any helper.
        acl=$(ask "$method" "$target" "$proxy_port")
        case "$acl" in 200\|*) say "$target: unjudged, and passed: $acl" ;; esac
        continue
    fi
    line=$(sed -n "${after}p" "$work/var/probe.log")
    url=$(printf '%s\n' "$line" | awk '{ print $2 }')
    [ "$(printf '%s\n' "$line" | awk '{ print $3 }')" = - ] ||
        say "$target: the probe's line does not end in the acl's '-': $line"
    # What the origin received is what the helpers were given.
    if [ "$method" = GET ] && { [ "${open%%|*}" = 200 ] || [ "${open%%|*}" = 404 ]; }; then
        fetched=$("$python" "$work/fetched.py" "$work/var/origin.log")
        case "$url" in
        "http://"*"$fetched") ;;
        *) say "$target: the helpers were given $url, the origin fetched $fetched" ;;
        esac
    fi
    shell=$("$helper" --config "$work/etc/acl.conf" "$url" 2>&1 | awk '{ print $1 }')
    acl=$(ask "$method" "$target" "$proxy_port")
    rw=$(ask "$method" "$target" "$rw_port")
    secret=""; [ "${open##*|}" = secret ] && secret=yes
    if [ "$shell" = BLOCK ]; then
        [ "${acl%%|*}" = 403 ] || say "$target ($url): the shell blocks, the ACL answered $acl"
        case "$rw" in
        302\|"$origin/blocked.html?r="*) ;;
        *) say "$target ($url): the shell blocks, the rewriter answered $rw" ;;
        esac
    elif [ "$shell" = PASS ]; then
        [ "${acl%%|*}" = "${open%%|*}" ] || say "$target ($url): the shell passes, the ACL answered $acl, the open port $open"
        [ "${rw%%|*}" = "${open%%|*}" ] || say "$target ($url): the shell passes, the rewriter answered $rw, the open port $open"
    else
        say "$target ($url): the shell answered '$shell'"
    fi
    if [ -n "$secret" ]; then
        [ "${acl%%|*}" = 403 ] || say "$target ($url) fetches the blacklisted page; the ACL answered $acl"
        [ "${rw%%|*}" = 302 ] || say "$target ($url) fetches the blacklisted page; the rewriter answered $rw"
    fi
    printf '%-8s %-60s %-6s open=%s acl=%s rw=%s\n' "$method" "$url" "$shell" "${open%%|*}" "${acl%%|*}" "${rw%%|*}" >>"$work/verdicts"
done >"$work/failures"
while read -r failure; do fail "${failure#FAIL: }"; done <"$work/failures"
[ -s "$work/verdicts" ] || fail "no case was judged"

# deny_info with %o: the block page is told the helper's words.
page=$(ask GET "$site/private/x" "$page_port")
[ "$page" = "302|$origin/blocked.html?why=blacklist|" ] || fail "deny_info with %o answered $page"
page=$(ask GET "$site/public/x" "$page_port")
[ "$page" = "200||public" ] || fail "the deny_info port blocked a page that passes: $page"
squid_stop

# The table of disguises through Squid, in both modes, against one blacklist
# of all its entries. Squid forwards only to the origin (as a parent), so no
# request leaves loopback whatever it names. A row the table blocks is 403
# (ACL) and redirected (rewrite), or refused by Squid itself (400); a row it
# passes is neither. Tab, CR and LF are left out of the URL sent, as a browser
# does; a row for "https://HOST/" is also sent as "CONNECT HOST:443".
table=tests/data/disguises.tsv
tab=$(printf '\t')
{
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n'
    printf '[groups]\n01 = Blocked | UD\n[blacklist]\n'
    grep -v '^#' "$table" | cut -f2 | sort -u
} >"$work/etc/table.conf"
cp "$work/etc/table.conf" "$work/etc/table-rewrite.conf"
{ squid_conf_head; cat <<CONF
http_port 127.0.0.1:$rw_port name=rw
acl rw_port myportname rw
cache_peer 127.0.0.1 parent $origin_port 0 no-query no-digest originserver name=origin
never_direct allow all
dns_nameservers 127.0.0.1
external_acl_type zype ttl=0 negative_ttl=0 children-max=3 children-startup=3 concurrency=10 %URI $helper --config $work/etc/table.conf --squid-acl
acl zype_blocked external zype
url_rewrite_program $helper --config $work/etc/table-rewrite.conf --squid-rewrite --block-page $origin/blocked.html?r=%r&u=%u
url_rewrite_children 3 startup=3 concurrency=10
url_rewrite_access allow rw_port
url_rewrite_access deny all
http_access allow rw_port
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
} >"$work/table-squid.conf"
squid_start "$work/table-squid.conf" || exit 1
rows=0
while IFS="$tab" read -r url entry verdict plain note; do
    case "$url" in '#'* | '') continue ;; esac
    rows=$((rows + 1))
    target=$(printf '%b' "$url" | tr -d '\t\r\n')
    authority=$(printf '%s' "$target" | sed -n 's|^https://\([^/]*\)/$|\1|p')
    case "$authority" in '' | *:[0-9]*) ;; *) authority=$authority:443 ;; esac
    for request in "GET $target" ${authority:+"CONNECT $authority"}; do
        method=${request%% *}; target=${request#* }
        acl=$(ask "$method" "$target" "$proxy_port"); acl=${acl%%|*}
        rw=$(ask "$method" "$target" "$rw_port"); rw=${rw%%|*}
        printf '%-5s acl=%s rw=%s %s\n' "$verdict" "$acl" "$rw" "$request" >>"$work/table-verdicts"
        if [ "$verdict" = BLOCK ]; then
            case "$acl:$rw" in 403:302 | 400:400 | 400:302 | 403:400) ;;
            *) say "table row '$note' ($request): the ACL answered $acl, the rewriter $rw" ;;
            esac
        else
            case "$acl:$rw" in 403:* | 400:* | *:302 | *:400) say "table row '$note' ($request), a pass: the ACL answered $acl, the rewriter $rw" ;; esac
        fi
    done
done <"$table" >"$work/failures"
while read -r failure; do fail "${failure#FAIL: }"; done <"$work/failures"
[ "$rows" -gt 50 ] || fail "the table of disguises has $rows rows"
squid_stop

# The table of tails through Squid, in both modes, against its one
# configuration (the "=" lines): the URL is sent byte for byte as the table
# writes it ('#' raw: Squid hands it to its helpers as "%23" and forwards it);
# a row the table blocks is 403 (ACL) and redirected (rewrite), or refused by
# Squid itself (400); a row it passes is neither.
table=tests/data/tails.tsv
{
    printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n'
    printf 'szExclusionExtensions = %s\n' "$(grep "^=exclude$tab" "$table" | cut -f2 | paste -sd, -)"
    printf '[categories]\nUD = User defined\n[groups]\n01 = Blocked | UD\n[whitelist]\n'
    grep "^=white$tab" "$table" | cut -f2
    printf '[blacklist]\n'
    grep "^=black$tab" "$table" | cut -f2
} >"$work/etc/table.conf"
cp "$work/etc/table.conf" "$work/etc/table-rewrite.conf"
squid_start "$work/table-squid.conf" || exit 1
rows=0
while IFS="$tab" read -r url verdict note through; do
    case "$url" in '#'* | '='* | '') continue ;; esac
    rows=$((rows + 1))
    target=$(printf '%b' "$url")
    [ -n "$through" ] || through=$verdict/$verdict
    acl=$(ask GET "$target" "$proxy_port"); acl=${acl%%|*}
    rw=$(ask GET "$target" "$rw_port"); rw=${rw%%|*}
    printf '%-11s acl=%s rw=%s %s\n' "$through" "$acl" "$rw" "$target" >>"$work/tail-verdicts"
    # A block is 403 (ACL) or 302 (rewriter), or Squid's own 400; a pass is neither.
    case "${through%/*}:$acl" in BLOCK:403 | BLOCK:400 | PASS:*) ;; *) acl="$acl!" ;; esac
    case "${through%/*}:$acl" in PASS:403 | PASS:400) acl="$acl!" ;; esac
    case "${through#*/}:$rw" in BLOCK:302 | BLOCK:400 | PASS:*) ;; *) rw="$rw!" ;; esac
    case "${through#*/}:$rw" in PASS:302 | PASS:400) rw="$rw!" ;; esac
    case "$acl$rw" in *!*) say "tail row '$note' ($target): $through expected, the ACL answered $acl, the rewriter $rw" ;; esac
done <"$table" >"$work/failures"
while read -r failure; do fail "${failure#FAIL: }"; done <"$work/failures"
[ "$rows" -gt 60 ] || fail "the table of tails has $rows rows"
squid_stop

# A rewriter whose configuration does not load fails closed (the origin's /ok
# is left alone so that Squid can be seen to serve).
printf '[main]\ndwMode = zero\n' >"$work/etc/broken.conf"
for open in "" --fail-open; do
    rm -f "$work/etc/broken.conf.last-good"
    { squid_conf_head; cat <<CONF
hosts_file $work/etc/hosts
dns_nameservers 127.0.0.1
acl ok urlpath_regex ^/ok\$
url_rewrite_program $helper --config $work/etc/broken.conf --squid-rewrite $open --block-page $origin/blocked.html?r=%r&u=%u
url_rewrite_children 2 startup=2 concurrency=10
url_rewrite_access deny ok
url_rewrite_access allow all
http_access allow localhost
http_access deny all
CONF
    } >"$work/broken-squid.conf"
    squid_start "$work/broken-squid.conf" || { fail "Squid with a broken rewriter did not start"; continue; }
    got=$(ask GET "$site/private/x" "$proxy_port")
    tunnel=$(ask CONNECT "bad.example:$origin_port" "$proxy_port")
    if [ -z "$open" ]; then
        [ "$got" = "302|$origin/blocked.html?r=filter%20unavailable&u=http%3A%2F%2Fok.example%3A$origin_port%2Fprivate%2Fx|" ] ||
            fail "a rewriter without a configuration answered $got"
        [ "${tunnel%%|*}" != 200 ] || fail "a rewriter without a configuration let a CONNECT through"
    else
        [ "$got" = "200||secret" ] || fail "--fail-open: a rewriter without a configuration answered $got"
    fi
    squid_stop
done

squid_result urltruth
