#!/bin/sh
# bench-squid-smp.sh [BUILD_DIR]: requests per second end to end through Squid
# with `workers N` (N in $WORKERS, "1 4 8" unless told), each worker with its
# own zype-host children, against the same Squid without a helper, and against
# E2Guardian from Debian with the same blacklist, all on the same cores.
#
#   - origin: nginx on loopback answering every request with 64 bytes;
#   - corpus: $URLS URLs (20,000) over 250 listed and 4,000 other hosts,
#     20% of them under a listed host;
#   - blacklist: the 250 listed hosts and the names under them, as
#     zype-host's [blacklist] (--config: 500 entries, the most it takes),
#     as ten policies of which the last serves the client (--policies), and as
#     E2Guardian's bannedsitelist;
#   - load: wrk with $CONNECTIONS (64) keep-alive connections for $SECONDS_EACH
#     (10) seconds a run, each run after a warm-up of 2 seconds.
#
# Squid looks up every request's host even with never_direct and an
# origin-server peer, so every host of the corpus is in its hosts_file: a
# resolver that does not answer would make the resolver the bench. Squid runs
# with --foreground, not -N: -N turns SMP off without a word.
#
# Squid, its helpers and E2Guardian share the cores $PROXY_CPUS (0-9); wrk and
# nginx get $LOAD_CPUS (10-14). The machine's other load shows in the figures:
# run it when the machine is quiet, more than once, and give ranges.
# Installs squid-openssl, nginx-light, wrk and e2guardian when missing (bench
# only: not in install-deps.sh). Not part of the tests.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/linux}" && pwd)
workers_list=${WORKERS:-1 4 8}
urls=${URLS:-20000}
connections=${CONNECTIONS:-64}
seconds=${SECONDS_EACH:-10}
proxy_cpus=${PROXY_CPUS:-0-9}
load_cpus=${LOAD_CPUS:-10-14}
children=${CHILDREN:-4} # zype-host children per worker
ttl=${TTL:-0}           # external ACL cache: 0 asks the helper for every request
e2g_workers=${E2G_WORKERS:-500}

missing=""
[ -x /usr/sbin/squid ] || missing="squid-openssl"
[ -x /usr/sbin/nginx ] || missing="$missing nginx-light"
command -v wrk >/dev/null 2>&1 || missing="$missing wrk"
[ -x /usr/sbin/e2guardian ] || missing="$missing e2guardian"
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    # shellcheck disable=SC2086
    flock /tmp/zype-apt.lock apt-get install -y -q $missing >/dev/null
fi

# Squid's helpers run as proxy and E2Guardian as e2guardian: the work folder
# lives under /tmp where both may read it.
work=$(mktemp -d /tmp/zype-smp.XXXXXX)
squid_pid=""; nginx_pid=""; e2g_pid=""
# end PID: asks the process to stop, and makes it after 10 seconds
# (E2Guardian may not stop on SIGTERM).
end() {
    kill "$1" 2>/dev/null || return 0
    tries=0
    while kill -0 "$1" 2>/dev/null && [ $tries -lt 50 ]; do sleep 0.2; tries=$((tries + 1)); done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
stop() {
    for pid in $squid_pid $e2g_pid $nginx_pid; do end "$pid"; done
    squid_pid=""; e2g_pid=""; nginx_pid=""
}
trap 'stop; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT INT TERM
cmake --install "$build" --prefix "$work/inst" >/dev/null
helper=$work/inst/bin/zype-host
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
origin_port=$(free_port)
mkdir -p "$work/etc" "$work/var/log" "$work/var/run" "$work/var/cache" "$work/e2g"

# ---- corpus, hosts, blacklists
python3 - "$work" "$urls" <<'PY'
import random, sys
work, count = sys.argv[1], int(sys.argv[2])
rnd = random.Random(20270105)
listed = ["bad%d.example" % i for i in range(250)]  # 500 blacklist entries, the most a list holds
other = ["site%d.example" % i for i in range(4000)]
with open(work + "/etc/hosts", "w") as f:
    f.write("".join("127.0.0.1 %s www.%s\n" % (h, h) for h in listed + other))
with open(work + "/etc/urls.txt", "w") as f:
    for n in range(count):
        host = rnd.choice(listed) if n % 5 == 0 else rnd.choice(other)
        f.write("http://%s%s/p%d/x%d.html\n" % ("www." if n % 3 == 0 else "", host,
                                                rnd.randrange(100), n))
with open(work + "/etc/blacklist.conf", "w") as f:
    f.write("[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n"
            "[groups]\n01 = Blocked | UD\n[blacklist]\n")
    f.write("".join("*://%s/*\n*://*.%s/*\n" % (h, h) for h in listed))
# Ten policies: nine for networks the client is not in, the last for everyone.
with open(work + "/etc/policies", "w") as f:
    for p in range(10):
        f.write("[policy p%d]\nconfig = %s/etc/blacklist.conf\n" % (p, work))
        if p < 9:
            f.write("sources = 10.0.%d.0/24\n" % p)
with open(work + "/e2g-banned", "w") as f:
    f.write("".join(h + "\n" for h in listed))
PY

# ---- the origin: 64 bytes for every request, keep-alive
body=$(printf '%064d' 0)
cat >"$work/nginx.conf" <<CONF
worker_processes 2;
error_log $work/var/log/nginx-error.log;
pid $work/var/run/nginx.pid;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$origin_port;
        location / { default_type text/plain; return 200 "$body"; }
    }
}
CONF
taskset -c "$load_cpus" /usr/sbin/nginx -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!

# The do-nothing helper: what Squid's external ACL costs by itself (every
# request passes: "ERR" for its channel).
printf '#!/bin/sh\nexec mawk -W interactive %s\n' "'{ print \$1 \" ERR\"; fflush() }'" >"$work/null-helper"
chmod a+rx "$work/null-helper"

# ---- wrk: the corpus round robin, through the proxy (absolute URLs)
cat >"$work/corpus.lua" <<'LUA'
local urls = {}
local at = 1
function init(args)
    for line in io.lines(args[1]) do urls[#urls + 1] = line end
    at = 1 + (math.random(#urls) - 1)
end
function request()
    at = at % #urls + 1
    return wrk.format("GET", urls[at])
end
local codes = {}
function response(status) codes[status] = (codes[status] or 0) + 1 end
LUA
# load PORT SECONDS: requests/s through the proxy on PORT
load() {
    for attempt in 1 2; do
        taskset -c "$load_cpus" wrk -t 4 -c "$connections" -d "$2s" --latency -s "$work/corpus.lua" \
            "http://127.0.0.1:$1" -- "$work/etc/urls.txt" >"$work/wrk.out" 2>&1 || true
        grep -q 'Requests/sec' "$work/wrk.out" && break
        cat "$work/wrk.out" >&2
    done
    awk '/Requests\/sec/ { printf "%.0f", $2 }' "$work/wrk.out"
}
# non_2xx: the share of answers that were not 2xx in the last run
non_2xx() {
    awk '/requests in/ { n = $1 } /Non-2xx/ { e = $NF } END { printf "%.2f", (n > 0 ? e / n : 0) }' "$work/wrk.out"
}

wait_port() {
    tries=0
    until curl -s -m 2 -o /dev/null -x "127.0.0.1:$1" "http://site1.example/ok" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -gt 300 ] && { echo "no proxy on port $1" >&2; tail -20 "$2" >&2; return 1; }
        sleep 0.2
    done
}

# squid_run WORKERS MODE: requests/s through Squid with `workers` and, for
# MODE config or policies, zype-host children in each worker.
squid_run() {
    port=$(free_port)
    conf=$work/etc/squid-$1-$2.conf
    {
        cat <<CONF
http_port 127.0.0.1:$port
workers $1
visible_hostname zype-smp
pid_filename $work/var/run/squid-$1-$2.pid
cache_log $work/var/log/cache-$1-$2.log
access_log none
cache_store_log none
cache deny all
cache_mem 0
pinger_enable off
netdb_filename none
shutdown_lifetime 1 seconds
max_filedescriptors 65536
hosts_file $work/etc/hosts
dns_nameservers 127.0.0.1
cache_peer 127.0.0.1 parent $origin_port 0 no-query no-digest originserver name=origin
never_direct allow all
CONF
        case $2 in
        null)
            echo "external_acl_type zype ttl=$ttl negative_ttl=$ttl children-max=$children children-startup=$children concurrency=10 %URI $work/null-helper" ;;
        config)
            echo "external_acl_type zype ttl=$ttl negative_ttl=$ttl children-max=$children children-startup=$children concurrency=10 %URI $helper --config $work/etc/blacklist.conf --squid-acl" ;;
        policies)
            echo "external_acl_type zype ttl=$ttl negative_ttl=$ttl children-max=$children children-startup=$children concurrency=10 %SRC %URI $helper --policies $work/etc/policies --squid-acl --format %SRC,%URI" ;;
        esac
        [ "$2" = none ] || echo "acl zype_block external zype"
        [ "$2" = none ] || echo "http_access deny zype_block"
        echo "http_access allow all"
    } >"$conf"
    # The helpers' state folder is proxy's own, as the package makes it.
    mkdir -p "$work/inst/var/lib/zype"
    chown -R proxy "$work/var" "$work/inst/var/lib/zype"
    chmod -R a+rX "$work"
    chmod 0700 "$work/inst/var/lib/zype"
    taskset -c "$proxy_cpus" /usr/sbin/squid --foreground -f "$conf" >"$work/var/log/squid-$1-$2.out" 2>&1 &
    squid_pid=$!
    # A Squid that does not serve is stopped here: this runs in a subshell,
    # out of reach of the trap.
    if ! wait_port "$port" "$work/var/log/cache-$1-$2.log"; then
        end "$squid_pid"; echo "- - -"; return
    fi
    load "$port" 2 >/dev/null
    rate=$(load "$port" "$seconds")
    # The resident size of one zype-host child (KB), the mean over this Squid's.
    rss=$(ps -eo rss=,args= | awk -v c="$work/etc/" '$2 ~ /zype-host\)?$/ && index($0, c) { s += $1; n++ }
        END { printf "%d", (n > 0 ? s / n : 0) }')
    echo "$rate $(non_2xx) $rss"
    end "$squid_pid"; squid_pid=""
}

# e2g_run: requests/s through E2Guardian, its upstream the origin itself (it
# sends absolute URLs, which nginx answers): no resolver on the way.
e2g_run() {
    port=$(free_port)
    rm -rf "$work/e2g"; cp -r /etc/e2guardian "$work/e2g"
    cp "$work/e2g-banned" "$work/e2g/lists/bannedsitelist"
    find "$work/e2g" -type f \( -name '*.conf' -o -name '*.story' \) \
        -exec sed -i "s#/etc/e2guardian#$work/e2g#g" {} +
    sed -i -e "s/^filterports = .*/filterports = $port/" -e "s/^httpworkers = .*/httpworkers = $e2g_workers/" \
        -e "s/^transparenthttpsport = .*/transparenthttpsport = $(free_port)/" \
        -e "s/^loglevel = .*/loglevel = 0/" -e "s/^nologger = .*/nologger = on/" "$work/e2g/e2guardian.conf"
    cat >>"$work/e2g/e2guardian.conf" <<CONF
proxyip = 127.0.0.1
proxyport = $origin_port
pidfilename = '$work/var/run/e2g.pid'
loglocation = '$work/var/log/e2g-access.log'
CONF
    chmod -R a+rX "$work"; chmod a+rwx "$work/var/log" "$work/var/run"
    taskset -c "$proxy_cpus" /usr/sbin/e2guardian -N -c "$work/e2g/e2guardian.conf" >"$work/var/log/e2g.out" 2>&1 &
    e2g_pid=$!
    if ! wait_port "$port" "$work/var/log/e2g.out"; then
        end "$e2g_pid"; echo "- - -"; return
    fi
    curl -s -m 5 -x "127.0.0.1:$port" http://bad1.example/x >"$work/e2g-block.html" || true
    # Its block page comes with status 200 when it has an upstream: the page, not
    # the status, says whether it blocked.
    grep -qi 'block page' "$work/e2g-block.html" || echo "e2guardian did not block bad1.example" >&2
    load "$port" 2 >/dev/null
    rate=$(load "$port" "$seconds")
    echo "$rate $(non_2xx)"
    end "$e2g_pid"; e2g_pid=""
}

uptime
echo "children per worker: $children, external ACL ttl: $ttl s, $connections connections, $seconds s a run"
printf '%-10s %-26s %12s %10s %8s %14s\n' workers proxy "requests/s" "not 2xx" "ratio" "child RSS (KB)"
for n in $workers_list; do
    set -- $(squid_run "$n" none); base=$1
    printf '%-10s %-26s %12s %10s %8s\n' "$n" "squid, no helper" "$1" "$2" "1.00"
    for mode in null config policies; do
        set -- $(squid_run "$n" "$mode")
        label="squid + zype-host $mode"; [ "$mode" = null ] && label="squid + do-nothing helper"
        printf '%-10s %-26s %12s %10s %8s %14s\n' "$n" "$label" "$1" "$2" \
            "$(awk -v a="$1" -v b="$base" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "-" }')" "$3"
    done
done
set -- $(e2g_run)
printf '%-10s %-26s %12s %10s %8s\n' "-" "e2guardian" "$1" "$2" ""
uptime
