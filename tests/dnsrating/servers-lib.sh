# servers-lib.sh: the DNS servers of the rating service checks, on loopback,
# each stopped by its process id. Sourced by check-servers.sh and by
# tests/squid/dnsrating.sh; needs $work and $python set.
#   dns_install              installs nsd, unbound, named-checkzone and openssl when missing
#   dns_free_port            a free loopback port (TCP and UDP)
#   dns_tree DIR             a category tree: gambling 4A, malware 27 (level 1, score 10),
#                            news 31 with a URL prefix of gambling
#   nsd_start ZONEFILE PORT  NSD serving rating.zype.test. from ZONEFILE
#   unbound_start PORT NSDPORT [DOHPORT]
#                            Unbound as a cache in front of NSD, logging every
#                            query to $work/unbound.log; with DOHPORT also DNS
#                            over HTTPS there, its certificate in $work/tls/cert.pem
#   dnsdist_start PORT UPSTREAM
#                            dnsdist answering DNS over HTTPS (HTTP/1.1 and 2) on
#                            PORT at /dns-query from the server on UPSTREAM,
#                            with the certificate of unbound_start
#   dns_stop                 stops what was started
# dns_log_queries=no keeps Unbound from logging queries; dns_cache_size sets
# its caches (4m).
dns_pids=""

dns_install() {
    missing=""
    command -v nsd >/dev/null 2>&1 || [ -x /usr/sbin/nsd ] || missing="nsd"
    [ -x /usr/sbin/unbound ] || missing="$missing unbound"
    [ -x /usr/bin/dnsdist ] || missing="$missing dnsdist"
    command -v named-checkzone >/dev/null 2>&1 || [ -x /usr/bin/named-checkzone ] || missing="$missing bind9-utils"
    command -v openssl >/dev/null 2>&1 || missing="$missing openssl"
    if [ -n "$missing" ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null
    fi
    PATH=$PATH:/usr/sbin
}

dns_free_port() {
    "$python" -c 'import socket
while True:
    t = socket.socket(); t.bind(("127.0.0.1", 0)); p = t.getsockname()[1]
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        u.bind(("127.0.0.1", p)); print(p); break
    except OSError:
        pass'
}

dns_tree() {
    mkdir -p "$1/gambling" "$1/malware" "$1/news"
    printf 'gambling = 4A\nmalware = 27, level 1, score 10\nnews = 31\n' >"$1/categories.map"
    printf 'casino.example\n.bet.example\n' >"$1/gambling/domains"
    printf 'news.example/sport/betting\n' >"$1/gambling/urls"
    printf 'evil.example\n' >"$1/malware/domains"
    printf 'news.example\n' >"$1/news/domains"
}

# wait_port PORT PID: until something answers DNS on PORT (up to ~10 s).
dns_wait() {
    tries=0
    until "$python" - "$1" <<'PY' 2>/dev/null
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(0.3)
s.sendto(b"\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x06rating\x04zype\x04test\x00\x00\x06\x00\x01", ("127.0.0.1", int(sys.argv[1])))
s.recv(512)
PY
    do
        tries=$((tries + 1))
        if [ $tries -gt 30 ] || ! kill -0 "$2" 2>/dev/null; then return 1; fi
        sleep 0.3
    done
}

nsd_start() {
    mkdir -p "$work/nsd"
    cat >"$work/nsd/nsd.conf" <<CONF
server:
    ip-address: 127.0.0.1@$2
    username: ""
    chroot: ""
    zonesdir: "$work/nsd"
    database: ""
    zonelistfile: "$work/nsd/zone.list"
    xfrdfile: "$work/nsd/xfrd.state"
    pidfile: ""
    logfile: "$work/nsd/nsd.log"
    server-count: 1
    verbosity: 1
    rrl-ratelimit: 0
remote-control:
    control-enable: no
zone:
    name: rating.zype.test
    zonefile: "$1"
CONF
    dns_run "$2" "$work/nsd/nsd.out" "$work/nsd/nsd.log" nsd -d -c "$work/nsd/nsd.conf"
}

# dns_run PORT OUT LOG COMMAND...: starts COMMAND in the background, its output
# in OUT, and waits until it answers DNS on PORT; else shows OUT and LOG.
dns_run() {
    port=$1; out=$2; log=$3; shift 3
    "$@" >"$out" 2>&1 &
    pid=$!
    dns_pids="$dns_pids $pid"
    dns_wait "$port" "$pid" || { echo "$1 did not start:"; cat "$out" "$log" 2>/dev/null; return 1; }
}

unbound_start() {
    mkdir -p "$work/unbound"
    doh=""
    if [ -n "${3:-}" ]; then
        mkdir -p "$work/tls"
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
            -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls/key.pem" \
            -out "$work/tls/cert.pem" >/dev/null 2>&1 || return 1
        doh="    interface: 127.0.0.1@$3
    https-port: $3
    tls-service-key: \"$work/tls/key.pem\"
    tls-service-pem: \"$work/tls/cert.pem\"
    http-endpoint: \"/dns-query\""
    fi
    cat >"$work/unbound/unbound.conf" <<CONF
server:
    interface: 127.0.0.1@$1
$doh
    port: $1
    username: ""
    chroot: ""
    directory: "$work/unbound"
    pidfile: ""
    logfile: "$work/unbound.log"
    use-syslog: no
    log-queries: ${dns_log_queries:-yes}
    msg-cache-size: ${dns_cache_size:-4m}
    rrset-cache-size: ${dns_cache_size:-4m}
    verbosity: 1
    num-threads: 1
    so-reuseport: no
    do-ip6: no
    access-control: 127.0.0.0/8 allow
    do-not-query-localhost: no
    module-config: "iterator"
    local-zone: "test." nodefault
    domain-insecure: "rating.zype.test"
stub-zone:
    name: "rating.zype.test"
    stub-addr: 127.0.0.1@$2
remote-control:
    control-enable: no
CONF
    dns_run "$1" "$work/unbound/unbound.out" "$work/unbound.log" unbound -d -c "$work/unbound/unbound.conf"
}

dnsdist_start() {
    mkdir -p "$work/dnsdist"
    cat >"$work/dnsdist/dnsdist.conf" <<CONF
setSecurityPollSuffix("")
setLocal("127.0.0.1:$(dns_free_port)")
addDOHLocal("127.0.0.1:$1", "$work/tls/cert.pem", "$work/tls/key.pem", "/dns-query")
newServer({address="127.0.0.1:$2", checkName="rating.zype.test.", checkType="SOA"})
CONF
    dnsdist --supervised --disable-syslog -C "$work/dnsdist/dnsdist.conf" >"$work/dnsdist/out" 2>&1 &
    dnsdist_pid=$!
    dns_pids="$dns_pids $dnsdist_pid"
    tries=0
    until curl -s -o /dev/null --cacert "$work/tls/cert.pem" "https://127.0.0.1:$1/dns-query?dns=q80BAAABAAAAAAAAA3d3dwdleGFtcGxlA2NvbQAAAQAB"; do
        tries=$((tries + 1))
        if [ $tries -gt 30 ] || ! kill -0 "$dnsdist_pid" 2>/dev/null; then
            echo "dnsdist did not start:"; cat "$work/dnsdist/out"; return 1
        fi
        sleep 0.3
    done
}

dns_stop() {
    for pid in $dns_pids; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    dns_pids=""
}
