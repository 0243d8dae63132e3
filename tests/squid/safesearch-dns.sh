#!/bin/sh
# safesearch-dns.sh [BUILD_DIR]: the machine-wide alternative of
# docs/safe-search.md through a real Unbound on loopback. The lines are made
# by the document's own commands from the shipped safe-search.conf, with the
# safe names' addresses answered by this check (getent stands in for the
# system's lookup; nothing leaves the machine). Then: an engine's name is
# answered with its safe name's addresses, A and AAAA; a name with dots
# before its domain (www.google.com) is a redirect zone, so its other types
# and the names under it get no real answer; an apex name (duckduckgo.com)
# leaves the names under it alone.
set -u
cd "$(dirname "$0")/../.."
unbound=/usr/sbin/unbound
[ -x "$unbound" ] || { echo "FAIL: $unbound missing (scripts/install-deps.sh installs unbound)"; exit 1; }
work=$(mktemp -d /tmp/zype-safesearch-dns.XXXXXX)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unbound_pid=""
trap '[ -n "$unbound_pid" ] && kill "$unbound_pid" 2>/dev/null' EXIT INT TERM

# The addresses of the safe names, for this check.
getent() {
    case "$1 $2" in
    "ahostsv4 forcesafesearch.google.com") echo "192.0.2.10 STREAM forcesafesearch.google.com" ;;
    "ahostsv6 forcesafesearch.google.com") echo "2001:db8::10 STREAM forcesafesearch.google.com" ;;
    "ahostsv4 strict.bing.com") echo "192.0.2.20 STREAM strict.bing.com" ;;
    "ahostsv4 safe.duckduckgo.com") echo "192.0.2.30 STREAM"; echo "192.0.2.31 STREAM" ;;
    "ahostsv6 safe.duckduckgo.com") echo "2001:db8::30 STREAM" ;;
    "ahostsv4 restrict.youtube.com") echo "192.0.2.40 STREAM" ;;
    esac
}
sed -n '/^```sh$/,/^```$/p' docs/safe-search.md | sed '1d;$d' |
    sed "s#/usr/share/zype/safe-search.conf#host/program/safe-search.conf#; s#/etc/unbound/unbound.conf.d/safe-search.conf#$work/lines.conf#" \
    >"$work/make-lines.sh"
grep -q 'getent ahostsv4' "$work/make-lines.sh" || { echo "FAIL: no command block in docs/safe-search.md"; exit 1; }
. "$work/make-lines.sh"

python=python3
# A port free for UDP and TCP, both of which Unbound binds.
free_port() {
    "$python" -c 'import socket
while True:
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(("127.0.0.1", 0))
    t = socket.socket()
    try:
        t.bind(("127.0.0.1", u.getsockname()[1])); print(u.getsockname()[1]); break
    except OSError:
        pass'
}
# ask NAME TYPE: "RCODE ADDRESS..." of Unbound's answer (sorted).
ask() {
    "$python" - "$port" "$1" "$2" <<'PY'
import random, socket, struct, sys
port, name, qtype = int(sys.argv[1]), sys.argv[2], {"A": 1, "AAAA": 28, "TXT": 16}[sys.argv[3]]
ident = random.randint(0, 65535)
query = struct.pack(">HHHHHH", ident, 0x0100, 1, 0, 0, 0) + b"".join(
    bytes([len(l)]) + l.encode() for l in name.split(".")) + b"\0" + struct.pack(">HH", qtype, 1)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
s.sendto(query, ("127.0.0.1", port))
reply = s.recv(4096)
rcode = reply[3] & 15
count = struct.unpack(">H", reply[6:8])[0]
i = len(query)
found = []
for _ in range(count):
    while reply[i] and reply[i] < 0xC0:
        i += reply[i] + 1
    i += 2 if reply[i] >= 0xC0 else 1
    rtype, _, _, length = struct.unpack(">HHIH", reply[i:i + 10])
    data = reply[i + 10:i + 10 + length]
    if rtype == 1:
        found.append(socket.inet_ntop(socket.AF_INET, data))
    elif rtype == 28:
        found.append(socket.inet_ntop(socket.AF_INET6, data))
    i += 10 + length
print(" ".join([str(rcode)] + sorted(found)))
PY
}
# The port was free when picked; taken since, another is tried (the logs kept).
attempt=1
while :; do
    port=$(free_port)
    cat >"$work/unbound.conf" <<CONF
server:
    interface: 127.0.0.1
    port: $port
    do-daemonize: no
    username: ""
    chroot: ""
    directory: "$work"
    pidfile: "$work/unbound.pid"
    use-syslog: no
    logfile: "$work/unbound.log"
    do-ip6: no
    access-control: 127.0.0.0/8 allow
    # Names not answered here are never asked of the Internet.
    do-not-query-localhost: yes
    local-zone: "test." static
CONF
    sed 's/^/    /' "$work/lines.conf" >>"$work/unbound.conf"
    "$unbound" -d -c "$work/unbound.conf" >"$work/unbound.out" 2>&1 &
    unbound_pid=$!
    tries=0
    until [ "$(ask probe.test A 2>/dev/null)" = "3" ]; do
        tries=$((tries + 1))
        kill -0 "$unbound_pid" 2>/dev/null && [ $tries -lt 100 ] || break
        sleep 0.1
    done
    [ "$(ask probe.test A 2>/dev/null)" = "3" ] && break
    kill "$unbound_pid" 2>/dev/null; wait "$unbound_pid" 2>/dev/null; unbound_pid=""
    if ! grep -qs 'Address already in use' "$work/unbound.out" "$work/unbound.log" || [ $attempt -ge 3 ]; then
        cat "$work/unbound.out" "$work/unbound.log" 2>/dev/null; echo "FAIL: Unbound did not serve; in $work"; exit 1
    fi
    for f in unbound.out unbound.log; do [ -f "$work/$f" ] && mv "$work/$f" "$work/$f.attempt$attempt"; done
    attempt=$((attempt + 1))
done

expect() { # expect NAME TYPE ANSWER
    got=$(ask "$1" "$2" 2>&1)
    [ "$got" = "$3" ] || fail "$1 $2: '$got', not '$3'"
}
expect www.google.com A "0 192.0.2.10"
expect www.google.com AAAA "0 2001:db8::10"
expect www.google.co.uk A "0 192.0.2.10"
expect www.google.de AAAA "0 2001:db8::10"
# A redirect zone: names under it get the same answer, a type without data none.
expect images.www.google.com A "0 192.0.2.10"
expect www.google.com TXT "0"
expect www.bing.com A "0 192.0.2.20"
expect www.bing.com AAAA "0"
expect duckduckgo.com A "0 192.0.2.30 192.0.2.31"
expect duckduckgo.com AAAA "0 2001:db8::30"
expect www.youtube.com A "0 192.0.2.40"
expect m.youtube.com AAAA "0"
if [ $failures -ne 0 ]; then
    echo "safesearch-dns: $failures failure(s); lines, configuration and logs in $work"; exit 1
fi
kill "$unbound_pid" 2>/dev/null; wait "$unbound_pid" 2>/dev/null; unbound_pid=""
rm -rf "$work"
echo "safesearch-dns OK"
