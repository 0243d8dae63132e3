#!/bin/sh
# blockpage.sh BUILD_DIR: what a pupil and a teacher see through a real Squid.
# The external ACL answers with --acl-fields, deny_info sends the browser to
# zype-blockpage: a blocked pupil gets the page with the category's name in the
# browser's language; a hostile URL is shown escaped; a teacher opens the site
# for that client for one minute, after which it blocks again, and the grant
# outlives the helpers (squid -k reconfigure); a pupil cannot grant; a forged or an edited grant file opens nothing. Under a load with
# ttl=5 the blocks counted from Squid's access log (%ea) agree with the
# requests made, and so does sarg's report of Squid's own squidGuard-format
# log of blocks (%note{block_rule}), while the helper's own log has only its
# look-ups.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-blockpage"
ratings=$build/bin/zype-ratings
page_port=$(free_port)
while [ "$page_port" = "$proxy_port" ] || [ "$page_port" = "$origin_port" ]; do page_port=$(free_port); done
page_pid=""
stop_all() { [ -n "$page_pid" ] && kill "$page_pid" 2>/dev/null && wait "$page_pid" 2>/dev/null; page_pid=""; squid_stop; }
trap stop_all EXIT INT TERM

# Gambling (bypassable for the pupils) and malware (never) are blocked.
tree=$work/tree
mkdir -p "$tree/gambling" "$tree/malware"
printf 'gambling = 4A\nmalware = 27\n' >"$tree/categories.map"
echo casino.example >"$tree/gambling/domains"
echo evil.example >"$tree/malware/domains"
"$ratings" compile "$tree" "$work/etc/policy.zrdb" >/dev/null || fail "compile"
printf '[Engine]\nDatabase=%s\nSnapshots=%s\n' "$work/etc/policy.zrdb" "$work/var/snapshots" \
    >"$work/inst/lib/zype/blockpage.ini"
scripts/ratings-policy.sh blockpage.ini 01 01=4A:Gambling 01=27:Malware >"$work/etc/pupils.desc"
printf '[policy pupils]\nconfig = %s\n' "$work/etc/pupils.desc" >"$work/etc/policies.conf"

# The state folder holds the grant key and the grants; the service runs as
# proxy, as the helpers do.
state=$work/inst/var/lib/zype
mkdir -p "$state" "$work/var/stats" "$work/var/log/zype"
head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$state/bypass.key"
chmod 0600 "$state/bypass.key"
hash=$(openssl passwd -6 lesson-42)
printf 'mme.martin:%s:pupils\n' "$hash" >"$work/etc/teachers"
echo ok >"$work/www/ok"
mkdir -p "$work/www/game"; echo "the game" >"$work/www/game/x"
cat >"$work/etc/hosts" <<HOSTS
127.0.0.1 www.casino.example evil.example
HOSTS
log=$work/var/log/zype/blocked.log
{ squid_conf_head; cat <<CONF
hosts_file $work/etc/hosts
logformat counted %ts %>a %Ss/%>Hs %ru ea=%ea
access_log stdio:$work/var/log/counted.log counted
access_log stdio:$work/var/log/native.log squid
acl zype_noted note block_rule
logformat zype_sarg %{%Y-%m-%d %H:%M:%S}tl [0] Request(%note{block_rule}) %ru %>a/- %[un %rm REDIRECT
access_log stdio:$work/var/log/requests-blocked.log zype_sarg zype_noted
external_acl_type zype ttl=5 negative_ttl=5 children-max=2 children-startup=2 concurrency=10 %URI %>a %un $helper --policies $work/etc/policies.conf --squid-acl --format %URI,%>a,%un --acl-fields --bypass-key $state/bypass.key --blocked-log $log --stats $work/var/stats
acl zype_blocked external zype
acl blockpage_port port $page_port
http_access allow localhost blockpage_port
deny_info http://127.0.0.1:$page_port/blocked?%O zype_blocked
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
} >"$work/squid.conf"
chown -R proxy "$work/etc/teachers" "$state"
chmod 0644 "$work/etc/teachers"
squid_start "$work/squid.conf" || exit 1
runuser -u proxy -- "$work/inst/bin/zype-blockpage" --listen "127.0.0.1:$page_port" \
    --templates "$work/inst/share/zype/blockpage" --bypass pupils=4A --passwords "$work/etc/teachers" \
    --bypass-key "$state/bypass.key" --grants "$state/bypass-grants" --bypass-minutes 30 \
    >"$work/var/log/blockpage.log" 2>&1 &
page_pid=$!
for _ in $(seq 1 50); do
    curl -s -o /dev/null "http://127.0.0.1:$page_port/" && break
    sleep 0.1
done

# A blocked pupil, in French and in English.
fetch() { # fetch URL [CURL ARGS]: the page the browser ends on, its status on the last line
    url=$1; shift
    curl -s -L -x "127.0.0.1:$proxy_port" -w '\n%{http_code} %{url_effective}' "$@" "$url"
}
got=$(fetch http://www.casino.example/game -H 'Accept-Language: fr-CH, fr;q=0.9, en;q=0.8')
printf '%s\n' "$got" >"$work/var/page-fr.html"
echo "$got" | grep -q '<h1>Cette page est bloquée</h1>' || fail "no French page: $(echo "$got" | tail -3)"
echo "$got" | grep -q 'Jeux d’argent' || fail "the French page lacks the category's French name"
echo "$got" | grep -q '<dd>une catégorie que la règle bloque</dd>' || fail "the French page lacks the reason in French"
echo "$got" | tail -1 | grep -q "^403 http://127.0.0.1:$page_port/blocked?" || fail "the page's status and address: $(echo "$got" | tail -1)"
got=$(fetch http://www.casino.example/game -H 'Accept-Language: de, en;q=0.5')
echo "$got" | grep -q '<h1>This page is blocked</h1>' || fail "no English page for de, en;q=0.5"
echo "$got" | grep -q '<dd>Gambling <span' || fail "the English page lacks the category's name"
echo "$got" | grep -q '<dd>a category the policy blocks</dd>' || fail "the English page lacks the reason in words"
echo "$got" | grep -q '<dd>pupils</dd>' || fail "the page lacks the policy"
echo "$got" | grep -q '<dd>127.0.0.1</dd>' || fail "the page lacks the client"
# With BLOCKPAGE_SCREENSHOT=FILE (and chromium installed) a headless browser
# shows the French page through the proxy once; the run does not need it.
if [ -n "${BLOCKPAGE_SCREENSHOT:-}" ] && command -v chromium >/dev/null 2>&1; then
    profile=$(mktemp -d)
    sandbox=""; [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
    chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$profile" $sandbox \
        --lang=fr --accept-lang=fr --window-size=1000,900 --proxy-server="http://127.0.0.1:$proxy_port" \
        --proxy-bypass-list='<-loopback>' --screenshot="$BLOCKPAGE_SCREENSHOT" \
        http://www.casino.example/jeu >"$work/var/chromium.out" 2>&1 || fail "chromium: $(tail -3 "$work/var/chromium.out")"
    rm -rf "$profile"
    [ -s "$BLOCKPAGE_SCREENSHOT" ] && echo "screenshot of the block page: $BLOCKPAGE_SCREENSHOT"
fi
# Malware is never opened: no form on its page.
got=$(fetch http://evil.example/x)
echo "$got" | grep -q 'Malware' || fail "the malware page lacks its category"
echo "$got" | grep -q '<form' && fail "the malware page offers a bypass"

# A hostile URL: shown as text, never as markup.
got=$(fetch "http://www.casino.example/<script>alert(1)</script>\"'x" --path-as-is)
printf '%s\n' "$got" >"$work/var/page-hostile.html"
echo "$got" | grep -q '<script>' && fail "the hostile URL reached the page as markup"
echo "$got" | grep -q 'class="url">http://www.casino.example/%3Cscript%3Ealert(1)%3C/script%3E%22%27x<' ||
    fail "the hostile URL is not shown as Squid escaped it: $(grep -o 'class="url">[^<]*' "$work/var/page-hostile.html")"
# A link made to look like a block page, with markup in every field.
evil='%3Cscript%3Ealert(1)%3C%2Fscript%3E%22%27%3E%3Cimg%20src%3Dx%3E'
got=$(fetch "http://127.0.0.1:$page_port/blocked?policy=$evil&url=$evil&category=$evil&client=$evil&user=$evil&reason=$evil")
printf '%s\n' "$got" >"$work/var/page-crafted.html"
echo "$got" | grep -q '<script>\|<img' && fail "markup of a crafted link reached the page"
[ "$(echo "$got" | grep -c '&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&gt;&lt;img src=x&gt;')" -ge 5 ] ||
    fail "the fields of a crafted link are not shown escaped"
got=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$page_port/blocked?url=$(head -c 9000 /dev/zero | tr '\0' x)")
[ "$got" = 414 ] || fail "an over-long query answered $got, not 414"

# The teacher's bypass: the form of the pupil's page, posted through the proxy.
# grant FILE TEACHER PASSWORD MINUTES: posts the form saved in FILE; prints the status.
grant() {
    "$python" - "$1" "$2" "$3" "$4" "$proxy_port" "$page_port" <<'PY'
import html.parser, sys, urllib.parse, urllib.request, urllib.error
page, teacher, password, minutes, proxy, port = sys.argv[1:]
class Form(html.parser.HTMLParser):
    fields = {}
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "input" and a.get("type") == "hidden":
            self.fields[a["name"]] = a.get("value", "")
f = Form(); f.feed(open(page, encoding="utf-8").read())
f.fields.update(teacher=teacher, password=password, minutes=minutes)
opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": "http://127.0.0.1:" + proxy}))
try:
    r = opener.open("http://127.0.0.1:%s/bypass" % port, urllib.parse.urlencode(f.fields).encode(), timeout=10)
    print(r.status)
except urllib.error.HTTPError as e:
    print(e.code)
PY
}
fetch "http://www.casino.example:$origin_port/game/x?n=0" >"$work/var/page-grant.html"
grep -q 'name="token"' "$work/var/page-grant.html" || fail "the pupil's page offers no bypass form"
# A pupil: not a teacher, or a teacher's name with a guessed password.
[ "$(grant "$work/var/page-grant.html" pupil lesson-42 5)" = 403 ] || fail "a pupil granted a bypass"
[ "$(grant "$work/var/page-grant.html" mme.martin guess 5)" = 403 ] || fail "a wrong password granted a bypass"
# A form whose fields were changed after it was made (another site) is refused.
sed 's/name="url" value="[^"]*"/name="url" value="http:\/\/evil.example\/"/' "$work/var/page-grant.html" >"$work/var/page-changed.html"
[ "$(grant "$work/var/page-changed.html" mme.martin lesson-42 5)" = 403 ] || fail "a changed form granted a bypass"
[ -f "$state/bypass-grants" ] && fail "a refused form wrote a grant"
[ "$(grant "$work/var/page-grant.html" mme.martin lesson-42 1)" = 200 ] || fail "the teacher's grant was refused: $(tail -3 "$work/var/log/blockpage.log")"
granted=$(date +%s)
grep -q "^grant client:127.0.0.1 www.casino.example 4A " "$state/bypass-grants" || fail "no grant in $state/bypass-grants"
# The helpers look at the file at most once a second: wait for the first pass.
n=1; opened=""
while [ $n -le 30 ]; do
    [ "$(status_of "http://www.casino.example:$origin_port/game/x?n=$n")" = 200 ] && { opened=$n; break; }
    n=$((n + 1)); sleep 0.2
done
[ -n "$opened" ] || fail "the granted site did not open"
[ "$(status_of "http://www.casino.example:$origin_port/game/x?n=a$n" --interface 127.0.0.2)" = 302 ] ||
    fail "the grant opened the site for another client"
[ "$(status_of "http://evil.example/x?n=$n")" = 302 ] || fail "the grant opened another site"
grep -q "Request(pupils/bypass-Gambling/-) http://www.casino.example:$origin_port/game/x?n=$opened" "$log" ||
    fail "the bypass is not in the blocked-request log: $(tail -2 "$log")"
grep -q 'TCP_MISS/200 .* ea=bypass%20of%20policy%20pupils:%20category%204A' "$work/var/log/counted.log" || fail "%ea does not say bypass"
# The grant outlives the helpers: "squid -k reconfigure" starts new ones,
# which read it.
children() { ps -eo pid=,ppid=,args= | awk -v p="$squid_pid" '$2 == p && index($0, "zype-host") { print $1 }' | sort; }
old_helpers=$(children)
"$squid" -f "$work/squid.conf" -k reconfigure
n=40; reopened=""
while [ $n -le 90 ]; do
    now_helpers=$(children)
    if [ -n "$now_helpers" ] && [ -z "$(printf '%s\n%s\n' "$old_helpers" "$now_helpers" | sort | uniq -d)" ] &&
        [ "$(status_of "http://www.casino.example:$origin_port/game/x?n=$n")" = 200 ]; then
        reopened=$n; break
    fi
    n=$((n + 1)); sleep 0.2
done
[ -n "$reopened" ] || fail "the grant did not outlive the helpers (before: $old_helpers; now: $(children))"
# After the minute, the site blocks again (new URLs: Squid's cache of answers plays no part).
while [ $(($(date +%s) - granted)) -le 61 ]; do sleep 1; done
n=100; closed=""
while [ $n -le 130 ]; do
    [ "$(status_of "http://www.casino.example:$origin_port/game/x?n=$n")" = 302 ] && { closed=$n; break; }
    n=$((n + 1)); sleep 0.2
done
[ -n "$closed" ] || fail "the site stayed open after its grant expired"

# The helpers count what a grant opened (their files are written every 10 s;
# the minute above saw several).
bypassed=$(cat "$work"/var/stats/zype-host-*.prom 2>/dev/null |
    awk '/^zype_requests_total\{/ && /verdict="pass"/ && /reason="bypass"/ { s += $NF } END { print s + 0 }')
[ "$bypassed" -ge 1 ] || fail "no bypass counted in zype_requests_total: $(ls "$work/var/stats")"

# An edited grant file (the expiry moved on) and a forged one (another key)
# open nothing; the helper says why in cache.log.
sed "s/^\(grant client:127.0.0.1 www.casino.example 4A\) [0-9]*/\1 $(( $(date +%s) + 600 ))/" \
    "$state/bypass-grants" >"$state/edited"
chown proxy "$state/edited"; chmod 0600 "$state/edited"; mv "$state/edited" "$state/bypass-grants"
sleep 1.2
[ "$(status_of "http://www.casino.example:$origin_port/game/x?n=edited")" = 302 ] || fail "an edited grant file opened the site"
grep -q 'bypass-grants: its mac does not verify' "$work/var/log/cache.log" || fail "the helper did not say the grant file was refused"
body="zype-bypass-grants 1
grant client:127.0.0.1 www.casino.example 4A $(( $(date +%s) + 600 ))
"
mac=$(printf '%s' "$body" | openssl dgst -sha256 -hmac "a key the client guessed that is long enough" | sed 's/.*= //')
printf '%smac %s\n' "$body" "$mac" >"$state/forged"
chown proxy "$state/forged"; chmod 0600 "$state/forged"; mv "$state/forged" "$state/bypass-grants"
sleep 1.2
[ "$(status_of "http://www.casino.example:$origin_port/game/x?n=forged")" = 302 ] || fail "a forged grant file opened the site"

# Counting: 300 blocked requests to three URLs, ten at a time, with ttl=5.
# Squid answers most of them from its cache of the helper's answers; its
# access log has every one, with the helper's words in %ea.
lines_before=$(wc -l <"$log")
for i in $(seq 1 100); do for u in 1 2 3; do echo "http://www.casino.example/load/$u"; done; done |
    xargs -P 10 -n 1 curl -s -o /dev/null -x "127.0.0.1:$proxy_port"
sleep 0.5
from_access=$(awk '$3 ~ /^TCP_DENIED\// && $4 ~ /\/load\// && $5 ~ /^ea=.*category%204A/' "$work/var/log/counted.log" | wc -l)
from_native=$(awk '$4 ~ /^TCP_DENIED\// && $7 ~ /\/load\//' "$work/var/log/native.log" | wc -l)
looked_up=$(( $(wc -l <"$log") - lines_before ))
for_sarg=$(grep -c '^[-0-9]* [:0-9]* \[0\] Request(pupils/Gambling/-) http://www.casino.example/load/[123] 127.0.0.1/- - GET REDIRECT$' "$work/var/log/requests-blocked.log")
echo "counting: 300 blocked requests; access log with %ea: $from_access; native log: $from_native; squidGuard-format log from %note: $for_sarg; helper look-ups logged: $looked_up"
[ "$for_sarg" = 300 ] || fail "the squidGuard-format log of Squid counts $for_sarg blocks, not 300: $(tail -2 "$work/var/log/requests-blocked.log")"
# sarg reads that log as squidGuard's: one row a blocked request.
if command -v sarg >/dev/null 2>&1; then
    cat >"$work/etc/sarg.conf" <<CONF
access_log $work/var/log/native.log
output_dir $work/var/sarg
redirector_log $work/var/log/requests-blocked.log
squidguard_report_limit 100000
resolve_ip no
date_format e
overwrite_report yes
lastlog 0
graphs no
user_ip yes
long_url yes
CONF
    sarg -f "$work/etc/sarg.conf" -d "$(date +%d/%m/%Y)-$(date +%d/%m/%Y)" >"$work/var/sarg.out" 2>&1 || fail "sarg: $(tail -3 "$work/var/sarg.out")"
    report=$(ls "$work"/var/sarg/*/redirector.html 2>/dev/null | head -1)
    rows=$(grep -o '<td class="data2">pupils/Gambling</td>' "$report" 2>/dev/null | wc -l)
    blocked=$(grep -c 'Request(pupils/Gambling/-)' "$work/var/log/requests-blocked.log")
    echo "sarg: $rows gambling rows in $report, $blocked gambling blocks in Squid's log"
    [ "$rows" = "$blocked" ] && [ "$rows" -ge 300 ] || fail "sarg's report has $rows gambling rows, not $blocked"
fi
[ "$from_access" = 300 ] || fail "the access log counts $from_access blocks, not 300"
[ "$from_native" = 300 ] || fail "Squid's native log counts $from_native denials, not 300"
[ "$looked_up" -lt 300 ] || fail "the helper logged $looked_up look-ups: Squid's cache of answers played no part"
# The reckoning the README gives: blocks per category from the %ea log.
got=$(awk '$3 ~ /^TCP_DENIED\// { if (match($5, /category%20[^%]*%20[^,]*/)) n[substr($5, RSTART, RLENGTH)]++ }
           END { for (c in n) print c, n[c] }' "$work/var/log/counted.log" | grep '^category%204A%20Gambling ')
echo "blocks by category: $got"
stop_all
squid_result blockpage
