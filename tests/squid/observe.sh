#!/bin/sh
# observe.sh BUILD_DIR: what the administrator sees of a real Squid's helpers
# through the tools every Squid site has. After a known series of requests:
# node_exporter's textfile collector serves the helpers' counters on loopback
# with the right sums, promtool accepts each file, sarg's report of the native
# access log and the blocked-request log lists the blocked URLs with their
# categories (looked at in headless Chromium: SARG_SCREENSHOT, by default
# /tmp/sarg-report.png), and logrotate with the shipped file rotates the log
# under the running helpers while requests flow, with no signal, losing no
# line.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
shot=${SARG_SCREENSHOT:-/tmp/sarg-report.png}
# The tools first: the ports squid_prepare picks are used at once after it.
need=""
[ -x /usr/bin/prometheus-node-exporter ] || need="$need prometheus-node-exporter"
command -v promtool >/dev/null 2>&1 || need="$need prometheus"
command -v sarg >/dev/null 2>&1 || need="$need sarg"
command -v chromium >/dev/null 2>&1 || need="$need chromium"
command -v logrotate >/dev/null 2>&1 || need="$need logrotate"
if [ -n "$need" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q --no-install-recommends $need
fi
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-observe"
ratings=$build/bin/zype-ratings
control=observe.ini
node_pid=""
stop_all() { [ -n "$node_pid" ] && kill "$node_pid" 2>/dev/null && wait "$node_pid" 2>/dev/null; node_pid=""; squid_stop; }
trap stop_all EXIT INT TERM

# Gambling and malware are blocked, news only rated, listed.example
# blacklisted. Blocked hosts are never resolved: Squid denies them first.
tree=$work/tree
mkdir -p "$tree/gambling" "$tree/malware" "$tree/news"
printf 'gambling = 4A\nmalware = 27\nnews = 31\n' >"$tree/categories.map"
echo casino.example >"$tree/gambling/domains"
echo evil.example >"$tree/malware/domains"
echo 127.0.0.1/news >"$tree/news/urls"
"$ratings" compile "$tree" "$work/etc/policy.zrdb" >/dev/null || fail "compile"
printf '[Engine]\nDatabase=%s\nSnapshots=%s\n' "$work/etc/policy.zrdb" "$work/var/snapshots" \
    >"$work/inst/lib/zype/$control"
{
    scripts/ratings-policy.sh "$control" 01,02 01=4A:Gambling 02=27:Malware 03=31:News |
        sed 's/^dwEnableCategoryChk = 1$/dwEnableCategoryChk = 1\ndwNotifyAll = 1/'
    printf '\n[blacklist]\n*://listed.example/*\n'
} >"$work/etc/policy.desc"
mkdir -p "$work/var/stats" "$work/var/log/zype"
log=$work/var/log/zype/blocked.log
echo ok >"$work/www/ok"
for d in casino evil listed news plain; do mkdir -p "$work/www/$d"; echo "$d" >"$work/www/$d/x"; done
{ squid_conf_head; cat <<CONF
access_log stdio:$work/var/log/native.log squid
external_acl_type zype ttl=0 negative_ttl=0 children-max=2 children-startup=2 concurrency=10 %URI %>a %un %>rm $helper --config $work/etc/policy.desc --squid-acl --format %URI,%>a,%un,%>rm --stats $work/var/stats --blocked-log $log
acl zype_blocked external zype
http_access deny zype_blocked
http_access allow localhost
http_access deny all
CONF
} >"$work/squid.conf"
squid_start "$work/squid.conf" || exit 1

# The known series: 5 gambling, 3 malware, 2 blacklisted, 4 rated passes.
series() { n=$1; url=$2; want=$3
    for _ in $(seq 1 "$n"); do
        got=$(status_of "$url"); [ "$got" = "$want" ] || fail "$url answered $got, not $want"
    done
}
series 5 http://www.casino.example/game 403; series 3 http://evil.example/x 403
series 2 http://listed.example/page 403; series 4 "$origin/news/x" 200; series 3 "$origin/plain/x" 200
grep -q 'ea=category%2031%20News,%20group%2003%20Group%2003,%20not%20blocked\|ea=category 31 News, group 03 Group 03, not blocked' \
    "$work/var/log/access.log" || fail "a rated pass does not say its category: $(grep news "$work/var/log/access.log" | head -1)"

# The counters reach the files within one interval of 10 s.
value() { # value METRIC LABELS...: the sum over helpers of the series with all the labels
    name=$1; shift
    awk -v name="$name" -v labels="$*" '
        $0 ~ /^#/ { next }
        { split($1, parts, "{"); if (parts[1] != name) next
          n = split(labels, want, " "); ok = 1
          for (i = 1; i <= n; i++) if (index($1, want[i]) == 0) ok = 0
          if (ok) s += $NF }
        END { print s + 0 }'
}
sleep 11
files=$(ls "$work/var/stats"/zype-host-*.prom 2>/dev/null | wc -l)
[ "$files" -ge 2 ] || fail "$files counter files for two helpers"
for f in "$work/var/stats"/zype-host-*.prom; do
    promtool check metrics <"$f" >"$work/var/promtool.out" 2>&1 || fail "promtool rejects $f: $(cat "$work/var/promtool.out")"
done

# SIGUSR1: one helper writes its counters to standard error, Squid's cache.log.
one=$(helpers "$work/etc/policy.desc" | head -1)
kill -USR1 "$one"
sleep 1
grep -q "^zype_requests_total{helper=\"$one\"" "$work/var/log/cache.log" || fail "SIGUSR1 wrote no counters to cache.log"
kill -0 "$one" 2>/dev/null || fail "SIGUSR1 ended the helper"

# node_start: node_exporter on a port picked free, until it serves its metrics
# (again on a new port when another process took that one first).
node_start() {
    node_port=$(free_port)
    /usr/bin/prometheus-node-exporter --web.listen-address="127.0.0.1:$node_port" \
        --collector.disable-defaults --collector.textfile \
        --collector.textfile.directory="$work/var/stats" >"$work/var/node.log" 2>&1 &
    node_pid=$!
    metrics=""
    for _ in $(seq 1 50); do
        metrics=$(curl -s "http://127.0.0.1:$node_port/metrics") && [ -n "$metrics" ] && return 0
        kill -0 "$node_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "node_exporter did not serve on port $node_port:"; cat "$work/var/node.log"
    kill "$node_pid" 2>/dev/null; wait "$node_pid" 2>/dev/null; node_pid=""
    return 1
}
retry_port_start 3 node_start "$work/var/node.log"
printf '%s\n' "$metrics" >"$work/var/metrics.txt"
grep -q 'node_textfile_scrape_error 0' "$work/var/metrics.txt" || fail "node_exporter could not read the files: $(grep textfile "$work/var/metrics.txt")"
check() { # check EXPECTED METRIC LABELS...
    want=$1; shift
    got=$(value "$@" <"$work/var/metrics.txt")
    [ "$got" = "$want" ] || fail "$*: $got, not $want"
}
check 5 zype_blocks_total 'category="4A"'
check 5 zype_blocks_total 'category="4A"' 'name="Gambling"'
check 2 zype_rating_database_generation
check 0 zype_blocked_log_errors_total
check 3 zype_blocks_total 'category="27"'
check 2 zype_blocks_total 'category="none"'
check 10 zype_requests_total 'verdict="block"' 'mode="squid-acl"' 'policy="default"'
check 8 zype_requests_total 'verdict="block"' 'reason="category"'
check 2 zype_requests_total 'verdict="block"' 'reason="blacklist"'
check 4 zype_requests_total 'verdict="pass"' 'reason="rated"'
check 0 zype_bh_total
check 2 zype_reloads_total 'result="ok"'
check 2 zype_config_generation
passes=$(value zype_requests_total 'verdict="pass"' <"$work/var/metrics.txt")
count=$(value zype_judge_seconds_count <"$work/var/metrics.txt")
[ "$count" = $((10 + passes)) ] || fail "zype_judge_seconds_count $count, not $((10 + passes))"
echo "node_exporter: $(grep -c '^zype_' "$work/var/metrics.txt") zype series from $files helpers"

# sarg: the native access log and the blocked-request log.
cat >"$work/etc/sarg.conf" <<CONF
access_log $work/var/log/native.log
output_dir $work/var/sarg
redirector_log $log
resolve_ip no
date_format e
overwrite_report yes
lastlog 0
graphs no
user_ip yes
long_url yes
CONF
sarg -f "$work/etc/sarg.conf" -d "$(date +%d/%m/%Y)-$(date +%d/%m/%Y)" >"$work/var/sarg.out" 2>&1 || fail "sarg: $(tail -5 "$work/var/sarg.out")"
report=$(ls "$work"/var/sarg/*/redirector.html 2>/dev/null | head -1)
if [ -z "$report" ]; then
    fail "sarg made no redirector report: $(ls -R "$work/var/sarg" | head -20)"
else
    # One row a block: the site and the rule, policy/category.
    for pair in www.casino.example:default/Gambling evil.example:default/Malware \
                listed.example:default/blacklist; do
        grep -q "${pair%%:*}</a></td><td class=\"data2\">${pair#*:}<" "$report" ||
            fail "sarg's report lacks ${pair%%:*} as ${pair#*:}"
    done
    rows=$(grep -c 'default/' "$report")
    [ "$rows" -eq 10 ] || fail "sarg's report has $rows blocked rows, not 10"
    echo "sarg: blocked URLs with categories in $report"
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1200,900 \
        --screenshot="$shot" "file://$report" >"$work/var/chromium.out" 2>&1 || fail "chromium"
    [ -s "$shot" ] && echo "screenshot of sarg's report: $shot"
fi

# logrotate with the shipped file, its folder moved to this Squid's: while
# blocked requests flow, the log is rotated; no signal is sent, each helper
# notices the new file (at most a second later) and writes there.
sed -e "s|^/var/log/zype/|$work/var/log/zype/|" packaging/logrotate/zype >"$work/etc/logrotate.conf"
grep -q "^$work/var/log/zype/" "$work/etc/logrotate.conf" || fail "the log path of the shipped file"
grep -qE 'postrotate|kill' "$work/etc/logrotate.conf" && fail "the shipped file still signals the helpers"
chown root "$work/etc/logrotate.conf"; chmod 0644 "$work/etc/logrotate.conf"
chown proxy:proxy "$work/var/log/zype"; chmod 0750 "$work/var/log/zype"
before=$(wc -l <"$log")
: >"$work/var/sent"
# The flow goes on until told to stop (at most 3000 requests).
( for _ in $(seq 1 3000); do
      [ -f "$work/var/stop-flow" ] && break
      [ "$(status_of http://www.casino.example/game)" = 403 ] && echo x >>"$work/var/sent"
  done ) &
flow=$!
# Rotated in the middle of the flow: once some blocks went to the old file.
for _ in $(seq 1 300); do [ "$(wc -l <"$log")" -ge $((before + 5)) ] && break; sleep 0.1; done
logrotate -f -s "$work/var/logrotate.state" "$work/etc/logrotate.conf" >"$work/var/logrotate.out" 2>&1 ||
    fail "logrotate: $(cat "$work/var/logrotate.out")"
# Wait for the event: lines in the new file (bounded).
for _ in $(seq 1 300); do
    [ -f "$log" ] && [ "$(wc -l <"$log")" -ge 4 ] && break
    sleep 0.1
done
touch "$work/var/stop-flow"
wait "$flow"
# A block's line is in the file before its answer leaves the helper.
sent=$(wc -l <"$work/var/sent")
[ -f "$log.1" ] || fail "no rotated log $log.1"
old=$(wc -l <"$log.1" 2>/dev/null || echo 0); new=$(wc -l <"$log" 2>/dev/null || echo 0)
echo "logrotate: $before lines before, $sent blocks during; $old in $log.1, $new in $log"
[ "$old" -gt "$before" ] || fail "no line reached the rotated file during the rotation"
[ "$new" -gt 0 ] || fail "the helpers did not reopen the log (cache.log: $(grep blocked "$work/var/log/cache.log" | tail -3))"
[ $((old + new)) -eq $((before + sent)) ] || fail "lines lost: $((before + sent)) blocks, $((old + new)) lines"
[ "$(stat -c %U "$log")" = proxy ] || fail "the new log belongs to $(stat -c %U "$log")"
stop_all
# The helpers end once Squid has gone; each removes its file.
for _ in $(seq 1 30); do
    left=$(ls "$work/var/stats" | grep -c '\.prom$')
    [ "$left" -eq 0 ] && break
    sleep 0.1
done
[ "$left" -eq 0 ] || fail "$left counter files left after the helpers ended"
squid_result observe
