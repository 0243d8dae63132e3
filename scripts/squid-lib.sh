# squid-lib.sh: shared pieces of the real-Squid checks, sourced by
# scripts/e2e-squid.sh and by each tests/squid/<topic>.sh.
#
#   squid_prepare BUILD_DIR WORK   installs squid, curl and python3 when missing,
#                                  makes WORK/{www,etc,var/log,var/cache} (WORK is
#                                  a link to a folder under /tmp, $work), installs
#                                  the build into WORK/inst, picks two free ports
#                                  and sets: build work helper python squid
#                                  proxy_port origin_port origin
#   squid_conf_head                the common head of a squid.conf (port, logs
#                                  under WORK/var, no cache); append your lines
#   squid_start CONF               starts the loopback origin (serving WORK/www)
#                                  and Squid on CONF, waits until WORK/www/ok is
#                                  served through it (create it first); a port
#                                  taken meanwhile moves both to new ones (in
#                                  CONF and under WORK/etc) and starts again;
#                                  so do the more ports of Squid that
#                                  $squid_more_ports names (variable names)
#   squid_stop                     stops both, by process id (also on exit)
#   free_port                      a loopback TCP port free when asked ($python)
#   retry_port_start TRIES START LOG...
#                                  runs START (a function that picks its port with
#                                  free_port, starts its server and returns 0 once
#                                  it serves) again, up to TRIES times in all, while
#                                  it fails and a LOG says its port was taken; the
#                                  logs of each try are kept as LOG.attemptN
#   status_of URL [CURL ARGS]      the HTTP status of URL through the proxy
#   wait_for_ok                    up to ~30 s until $origin/ok passes
#   helpers CONFIG                 pids of this Squid's zype-host helpers for CONFIG
#   fail MESSAGE                   counts a failure; squid_result ends the script
set -u
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
squid_pid=""; origin_pid=""

squid_prepare() {
    build=$(cd "$1" && pwd)
    work=$2
    missing=""
    [ -x /usr/sbin/squid ] || missing="squid-openssl"
    command -v curl >/dev/null 2>&1 || missing="$missing curl"
    command -v python3 >/dev/null 2>&1 || missing="$missing python3"
    if [ -n "$missing" ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get install -y -q $missing
    fi
    [ -x /usr/bin/python3 ] && python=/usr/bin/python3 || python=python3
    squid=/usr/sbin/squid
    # Squid and its helpers run as proxy, which may not reach the build tree (a
    # clone under /root): the folder lives under /tmp, WORK links to it.
    [ -L "$work" ] && rm -rf "$(readlink "$work")"
    rm -rf "$work"
    real=$(mktemp -d /tmp/zype-squid.XXXXXX)
    ln -s "$real" "$work"
    work=$real
    mkdir -p "$work/www" "$work/var/cache" "$work/var/log" "$work/etc"
    cmake --install "$build" --prefix "$work/inst" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
    helper=$work/inst/bin/zype-host
    proxy_port=$(free_port); origin_port=$(free_port)
    while [ "$origin_port" = "$proxy_port" ]; do origin_port=$(free_port); done
    origin=http://127.0.0.1:$origin_port
    trap 'squid_stop' EXIT INT TERM
}

free_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

retry_port_start() {
    tries=$1; start=$2; shift 2
    try=1
    while :; do
        "$start" && return 0
        grep -qsi 'Address already in use' "$@" || return 1
        [ "$try" -lt "$tries" ] || { echo "$start: port taken $try times"; return 1; }
        for log in "$@"; do [ -f "$log" ] && mv "$log" "$log.attempt$try"; done
        echo "$start: its port was taken meanwhile (logs kept as *.attempt$try); again"
        try=$((try + 1))
    done
}

squid_conf_head() {
    cat <<CONF
http_port 127.0.0.1:$proxy_port
visible_hostname zype-e2e
cache_effective_user proxy
pid_filename $work/var/squid.pid
cache_log $work/var/log/cache.log
logformat zype %rm %ru %>Hs ea=%ea
access_log stdio:$work/var/log/access.log zype
cache_store_log none
coredump_dir $work/var/cache
cache deny all
cache_mem 8 MB
pinger_enable off
netdb_filename none
shutdown_lifetime 1 seconds
max_filedescriptors 4096
dns_timeout 5 seconds
CONF
}

squid_start() {
    # Squid's helpers run as proxy: they read everything and may write under etc/ and var/;
    # their state folder (the install's var/lib/zype) is proxy's own, as the package makes it.
    mkdir -p "$work/inst/var/lib/zype"
    chown -R proxy "$work/var" "$work/etc" "$work/inst/var/lib/zype"
    chmod 0700 "$work/inst/var/lib/zype"
    chmod -R a+rX "$work"
    # The ports were free when picked; another process may have taken one
    # since. Then both move to new free ports (in CONF and every file under
    # WORK/etc) and the start is tried again; the earlier logs are kept.
    attempt=1
    while :; do
        (cd "$work/www" && exec "$python" -m http.server --bind 127.0.0.1 "$origin_port" >"$work/var/origin.log" 2>&1) &
        origin_pid=$!
        "$squid" -N -f "$1" >"$work/var/squid.out" 2>&1 &
        squid_pid=$!
        # Squid serves while one of several ports could not be bound: that
        # one is taken as well.
        wait_for_ok && ! port_taken && return 0
        port_taken || return 1
        [ $attempt -lt 3 ] || { echo "squid_start: ports taken $attempt times"; return 1; }
        squid_stop
        for f in cache.log; do [ -f "$work/var/log/$f" ] && mv "$work/var/log/$f" "$work/var/log/$f.attempt$attempt"; done
        mv "$work/var/origin.log" "$work/var/origin.log.attempt$attempt"
        squid_move_ports "$1"
        echo "squid_start: a port was taken meanwhile (logs kept as *.attempt$attempt); again on $proxy_port and $origin_port"
        attempt=$((attempt + 1))
    done
}

# port_taken: whether Squid or the origin found its port taken.
port_taken() {
    grep -qs 'Address already in use' "$work/var/log/cache.log" "$work/var/origin.log"
}

# squid_move_ports CONF: new free ports for the proxy, the origin and those
# that $squid_more_ports names, written where the old ones stood.
squid_move_ports() {
    moves=""; olds=""; taken=""
    # No new port is an old one: the substitutions run one after another.
    for name in proxy_port origin_port ${squid_more_ports:-}; do eval "taken=\"\$taken \$$name\""; done
    for name in proxy_port origin_port ${squid_more_ports:-}; do
        eval "old=\$$name"
        new=$(free_port)
        while case " $taken " in *" $new "*) true ;; *) false ;; esac; do new=$(free_port); done
        taken="$taken $new"
        eval "$name=$new"
        moves="$moves s/127\\.0\\.0\\.1:$old([^0-9]|\$)/127.0.0.1:$new\\1/g;"
        olds="$olds|$old"
    done
    origin=http://127.0.0.1:$origin_port
    for f in "$1" $(grep -rlsE "127\.0\.0\.1:(${olds#|})" "$work/etc"); do
        sed -i -E "$moves" "$f"
    done
}

squid_stop() {
    [ -n "$squid_pid" ] && kill "$squid_pid" 2>/dev/null && wait "$squid_pid" 2>/dev/null
    [ -n "$origin_pid" ] && kill "$origin_pid" 2>/dev/null && wait "$origin_pid" 2>/dev/null
    squid_pid=""; origin_pid=""
}

status_of() { curl -s -o /dev/null -w '%{http_code}' -x "127.0.0.1:$proxy_port" "$@"; }

wait_for_ok() {
    tries=0
    while [ "$(status_of "$origin/ok")" != 200 ]; do
        tries=$((tries + 1))
        if [ $tries -gt 150 ] || ! kill -0 "$squid_pid" 2>/dev/null || port_taken; then
            echo "Squid did not serve; cache.log:"; tail -30 "$work/var/log/cache.log"; return 1
        fi
        sleep 0.2
    done
}

helpers() {
    ps -eo pid=,ppid=,args= |
        awk -v p="$squid_pid" -v c="--config $1 " '$2 == p && index($0, "zype-host") && index($0, c) { print $1 }'
}

# squid_result NAME: stops everything and exits 0 or 1 with a summary line.
squid_result() {
    squid_stop
    if [ $failures -ne 0 ]; then
        echo "$1: $failures failure(s); logs in $work/var/log"; exit 1
    fi
    echo "$1 OK"
    exit 0
}
