#!/bin/sh
# https.sh BUILD_DIR: HTTPS through a real Squid built with OpenSSL, on the
# squid.conf lines of docs/https.md (taken from it, paths moved to this test's
# folder). A CA of the test signs the certificate of a TLS origin on loopback
# that serves every test name (Squid's hosts_file points them at it); the
# school's CA, made as the docs say, is what Squid mints its certificates
# from. For each recipe, with curl trusting both CAs:
#   - a blocked name is not served: terminated (peek and splice) or its block
#     page arrives inside TLS under a certificate of the school's CA, with its
#     status, also for a CONNECT to an address whose TLS name is blocked
#     and for a blocked name on a CONNECT to an allowed host;
#   - an allowed name is spliced: curl sees the origin's own certificate;
#   - bumped, a path entry blocks its URL and not the neighbour, and a
#     rewriter reading the name (url_rewrite_extras) blocks a blocked name
#     behind an allowed Host;
#   - a never-decrypt name is spliced even when everything else is bumped;
#   - with a helper that cannot judge (no configuration), nothing is spliced.
# Then, if this machine lets the test make network namespaces (root, ip, nft),
# an intercepting Squid (https_port ... intercept ssl-bump) behind an nftables
# redirect judges connections to an address by their TLS name alone.
# With HTTPS_SCREENSHOT=FILE (and chromium), headless Chromium trusting the
# school's CA makes a picture of the blocked site's block page there and says
# what it shows without the recipes; no check depends on it.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
squid_prepare "${1:-build/linux}" "$(cd "${1:-build/linux}" && pwd)/squid-https"
certgen=/usr/lib/squid/security_file_certgen
"$squid" -v | grep -q -- '--with-openssl' ||
    { echo "FAIL: $squid is not built with OpenSSL (Debian's squid-openssl is)"; exit 1; }
[ -x "$certgen" ] || { echo "FAIL: $certgen missing (squid-openssl holds it)"; exit 1; }
docs=docs/https.md
tls_pid=""
stop_all() { [ -n "$tls_pid" ] && kill "$tls_pid" 2>/dev/null && wait "$tls_pid" 2>/dev/null; tls_pid=""; squid_stop; }
trap stop_all EXIT INT TERM

# --- The certificates -----------------------------------------------------
pki=$work/etc/pki
mkdir -p "$pki"
names="ok.test www.casino.test bank.test www.bank.test paths.test denied.test www.other.test"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/O=Zype Test/CN=Zype Test Public CA" \
    -keyout "$pki/public-ca.key" -out "$pki/public-ca.pem" 2>"$work/openssl.log" || fail "the public CA"
openssl req -newkey rsa:2048 -nodes -subj "/CN=ok.test" -keyout "$pki/origin.key" -out "$pki/origin.csr" \
    2>>"$work/openssl.log" || fail "the origin's request"
printf 'subjectAltName=%s\n' "$(printf 'DNS:%s\n' $names | paste -sd, -)" >"$pki/origin.ext"
openssl x509 -req -in "$pki/origin.csr" -CA "$pki/public-ca.pem" -CAkey "$pki/public-ca.key" \
    -CAcreateserial -days 2 -extfile "$pki/origin.ext" -out "$pki/origin.pem" 2>>"$work/openssl.log" ||
    fail "the origin's certificate"
# The school's CA, as docs/https.md makes it (for two days).
openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days 2 \
    -subj "/O=Zype Test School/CN=Zype Test School Proxy CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$work/etc/school-ca.key" -out "$work/etc/school-ca.pem" 2>>"$work/openssl.log" ||
    fail "the school's CA"
cat "$pki/public-ca.pem" "$work/etc/school-ca.pem" >"$pki/trusted.pem"
[ $failures -eq 0 ] || { cat "$work/openssl.log"; exit 1; }

# --- The TLS origin: one port, every name; answers "origin HOST PATH" -------
cat >"$work/origin.py" <<'PY'
import http.server, os, ssl, sys
# origin.py CERT KEY PORTFILE [ADDRESS PORT]: writes the port it listens on to PORTFILE.
cert, key, portfile = sys.argv[1:4]
address, port = (sys.argv[4], int(sys.argv[5])) if len(sys.argv) > 5 else ("127.0.0.1", 0)
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = ("origin %s %s\n" % (self.headers.get("Host", "-"), self.path)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, fmt, *args):
        headers = getattr(self, "headers", None)
        sys.stderr.write("%s %s\n" % (headers.get("Host", "-") if headers else "-", fmt % args))
        sys.stderr.flush()
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = http.server.ThreadingHTTPServer((address, port), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
with open(portfile + ".part", "w") as f:
    f.write("%d\n" % server.server_address[1])
os.rename(portfile + ".part", portfile)
server.serve_forever()
PY
rm -f "$work/var/tls.port"
"$python" "$work/origin.py" "$pki/origin.pem" "$pki/origin.key" "$work/var/tls.port" >"$work/var/tls-origin.log" 2>&1 &
tls_pid=$!
for _ in $(seq 1 100); do [ -s "$work/var/tls.port" ] && break; sleep 0.1; done
tls_port=$(cat "$work/var/tls.port" 2>/dev/null) || { echo "FAIL: the TLS origin did not start"; cat "$work/var/tls-origin.log"; exit 1; }
echo ok >"$work/www/ok"
printf '127.0.0.1 %s\n' "$names" >"$work/etc/hosts"
printf '.bank.test\n' >"$work/etc/never-decrypt"
printf 'paths.test\n' >"$work/etc/filter-paths"
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[categories]\nUD = User defined\n[groups]\n01 = Blocked | UD\n[blacklist]\n*://www.casino.test/*\n*://*.casino.test/*\n*://bank.test/*\nhttps://paths.test:%s/private/*\n*://denied.test:%s/*\n' \
    "$tls_port" "$tls_port" >"$work/etc/zype.conf"
"$helper" --check "$work/etc/zype.conf" >"$work/check.out" 2>&1 || { fail "--check"; cat "$work/check.out"; }

# The lines of one block of docs/https.md ("<!-- NAME -->", then indented).
block() {
    awk -v marker="<!-- $1 -->" '
        $0 == marker { on = 1; next }
        on && /^    / { sub(/^    /, ""); print; seen = 1; next }
        on && seen && !/^    / { exit }' "$docs"
}
# The school's block page: it shows the words and the URL it is sent.
cat >"$work/www/blocked.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Blocked</title></head>
<body style="font-family: sans-serif; margin: 3em">
<h1>This page is blocked</h1>
<p>Address: <code id="url"></code></p>
<p>Why: <strong id="reason"></strong></p>
<p>If you need it for your work, ask your teacher.</p>
<script>
const q = new URLSearchParams(location.search);
document.getElementById("url").textContent = q.get("url") || "";
document.getElementById("reason").textContent = q.get("reason") || "";
</script>
</body></html>
HTML

step2=""; extra=""
# recipe NAME CONFIG: squid.conf of the common lines and recipe NAME, the
# helper on CONFIG; Squid started on it (new ports on a failed start).
recipe() {
    for attempt in 1 2 3; do
        bump_port=$(free_port)
        { squid_conf_head
          printf 'hosts_file %s\ndns_nameservers 127.0.0.1\n' "$work/etc/hosts"
          printf 'tls_outgoing_options cafile=%s\n' "$pki/public-ca.pem"
          printf 'logformat tls %%rm %%ru %%>Hs %%ssl::bump_mode %%ssl::>sni ea=%%ea\n'
          printf 'access_log stdio:%s/var/log/tls.log tls\n' "$work"
          # Squid is seen to serve by the plain origin's /ok, whatever the helper says.
          printf 'acl serving url_regex ^%s/ok$\nhttp_access allow serving\n' "$origin"
          if [ -n "$step2" ]; then
              # ssl_bump asks another helper than http_access does.
              printf 'external_acl_type zype_step2 ttl=0 negative_ttl=0 concurrency=10 %%URI %%ssl::>sni %s\n' "$step2"
              printf 'acl step2_blocked external zype_step2\n'
          fi
          { block "squid.conf: common"; block "squid.conf: $1"; } | sed \
            -e "s|^http_port 3128 |http_port 127.0.0.1:$bump_port |" \
            -e "s|/etc/squid/|$work/etc/|g" -e "s|/var/lib/squid/ssl_db|$work/var/ssl_db|g" \
            -e "s|/usr/bin/zype-host|$helper|g" -e "s|/etc/zype/zype.conf|$2|g" \
            -e "s|http://intranet.example/blocked|$origin/blocked.html|g"
          printf '%s' "$extra"
          printf 'http_access allow localhost\nhttp_access deny all\n'
        } >"$work/squid-$1.conf"
        [ -z "$step2" ] || sed -i 's/^\(ssl_bump .*\) zype_blocked$/\1 step2_blocked/' "$work/squid-$1.conf"
        grep -q '^ssl_bump ' "$work/squid-$1.conf" || { fail "docs/https.md has no recipe $1"; return 1; }
        rm -rf "$work/var/ssl_db"
        "$certgen" -c -s "$work/var/ssl_db" -M 4MB >"$work/var/certgen.out" 2>&1 || fail "certgen -c: $(cat "$work/var/certgen.out")"
        chown -R proxy "$work/etc/school-ca.key"
        : >"$work/var/log/tls.log"
        # Squid goes on without a port it could not bind: the bumping port
        # must be its own.
        if squid_start "$work/squid-$1.conf" &&
           grep -q "Accepting SSL bumped HTTP Socket connections at .* local=127.0.0.1:$bump_port " \
               "$work/var/log/cache.log"; then
            return 0
        fi
        squid_stop
        echo "Squid did not start on recipe $1 (attempt $attempt); trying other ports"
        proxy_port=$(free_port); origin_port=$(free_port); origin=http://127.0.0.1:$origin_port
    done
    fail "Squid did not start on recipe $1"; return 1
}

# get URL [CURL ARGS]: "STATUS|ISSUER|BODY" through the bumping port, curl
# trusting both CAs (000 with curl's exit status when no answer came).
get() {
    url=$1; shift
    rm -f "$work/var/body"
    out=$(curl -sS -v --max-time 15 --cacert "$pki/trusted.pem" -x "127.0.0.1:$bump_port" \
          -o "$work/var/body" -w '%{http_code} %{redirect_url}' "$@" "$url" 2>"$work/var/curl.err"); code=$?
    issuer=$(sed -n 's/^\*  *issuer: //p' "$work/var/curl.err" | head -1)
    out=${out% }
    [ $code -eq 0 ] || out="000 exit $code, $(grep -m1 '^curl:' "$work/var/curl.err")"
    printf '%s|%s|%s' "$out" "$issuer" "$(head -c 300 "$work/var/body" 2>/dev/null | tr '\n' ' ')"
}
school="O=Zype Test School; CN=Zype Test School Proxy CA"
public="O=Zype Test; CN=Zype Test Public CA"
expect() { # expect WHAT GOT STATUS-PATTERN ISSUER-PATTERN BODY-PATTERN
    printf '%-66s %s\n' "$1:" "$2" >>"$work/seen"
    case "$2" in
    $3\|$4\|$5) ;;
    *) fail "$1: $2"; tail -5 "$work/var/curl.err" ;;
    esac
}

# chromium_shot PORT PNG URL: headless Chromium through the proxy at PORT,
# trusting the school's CA by its key, makes a picture of URL.
screenshots=""
[ -n "${HTTPS_SCREENSHOT:-}" ] && command -v chromium >/dev/null 2>&1 && screenshots=yes
chromium_shot() {
    spki=$(openssl x509 -in "$work/etc/school-ca.pem" -pubkey -noout | openssl pkey -pubin -outform der |
           openssl dgst -sha256 -binary | base64)
    profile=$(mktemp -d)
    sandbox=""; [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
    chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$profile" $sandbox \
        --proxy-server="http://127.0.0.1:$1" --ignore-certificate-errors-spki-list="$spki" \
        --window-size=1000,600 --screenshot="$2" "$3" >"$work/var/chromium.out" 2>&1
    status=$?
    rm -rf "$profile"
    return $status
}
site() { printf 'https://%s:%s%s' "$1" "$tls_port" "${2:-/}"; }
# www.casino.test as the TLS name of a CONNECT to the origin's address.
by_address() { printf 'www.casino.test:%s:127.0.0.1:%s' "$tls_port" "$tls_port"; }
blocked() { printf '302 %s/blocked.html?reason=%s&url=%s' "$origin" "$1" "$2"; }
escaped() { printf 'https%%3A%%2F%%2F%s%%3A%s%%2F%s' "$1" "$tls_port" "$2"; }
casino_words='TLS%20name%20www.casino.test%3A%20blacklist'
ok_body="origin ok.test:$tls_port /a "

# --- Peek and splice: names only, nothing decrypted ------------------------
recipe peek-and-splice "$work/etc/zype.conf" || exit 1
expect "peek and splice: an allowed site" "$(get "$(site ok.test /a)")" 200 "$public" "$ok_body"
expect "peek and splice: a blocked name" "$(get "$(site www.casino.test /a)")" "000 exit 35,*" "" ""
expect "peek and splice: a CONNECT to an address with a blocked name" \
    "$(get "$(site www.casino.test /a)" --connect-to "$(by_address)")" "000 exit 35,*" "" ""
grep -q "^CONNECT 127.0.0.1:$tls_port 200 terminate www.casino.test ea=$(printf '%s' "$casino_words" | sed 's/%3A/:/')\$" \
    "$work/var/log/tls.log" || fail "peek and splice: the CONNECT to an address was not terminated by its name: $(grep CONNECT "$work/var/log/tls.log")"
grep -q "^CONNECT ok.test:$tls_port 200 splice ok.test " "$work/var/log/tls.log" || fail "peek and splice: ok.test not spliced"
if [ -n "$screenshots" ]; then
    chromium_shot "$bump_port" "$work/var/terminated.png" "$(site www.casino.test /)"
    echo "peek and splice: Chromium: $(grep -o 'Page load failed: .*' "$work/var/chromium.out" | head -1)"
fi
squid_stop

# --- Bump only the blocked: block pages inside TLS, the rest spliced -------
recipe bump-blocked "$work/etc/zype.conf" || exit 1
expect "bump the blocked: an allowed site" "$(get "$(site ok.test /a)")" 200 "$public" "$ok_body"
expect "bump the blocked: a never-decrypt site" "$(get "$(site www.bank.test /a)")" 200 "$public" "origin www.bank.test:*"
expect "bump the blocked: a blocked never-decrypt site is terminated" "$(get "$(site bank.test /a)")" "000 exit 35,*" "" ""
expect "bump the blocked: a blocked name" "$(get "$(site www.casino.test /a)")" \
    "$(blocked "$casino_words" "$(escaped www.casino.test a)")" "$school" ""
expect "bump the blocked: a CONNECT to an address with a blocked name" \
    "$(get "$(site www.casino.test /a)" --connect-to "$(by_address)")" \
    "$(blocked "$casino_words" "$(escaped www.casino.test a)")" "$school" ""
expect "bump the blocked: the block page, followed" "$(get "$(site www.casino.test /a)" -L)" 200 "$school" \
    "*<h1>This page is blocked</h1>*"
# HTTPS_SCREENSHOT=FILE: headless Chromium, trusting the school's CA by its
# key, shows the blocked site through the proxy (looked at by a person; no
# check depends on it).
if [ -n "$screenshots" ]; then
    chromium_shot "$bump_port" "$HTTPS_SCREENSHOT" "$(site www.casino.test /)" || fail "chromium: $(tail -3 "$work/var/chromium.out")"
    [ -s "$HTTPS_SCREENSHOT" ] && echo "screenshot of the blocked site: $HTTPS_SCREENSHOT"
    # Before: the same Squid's plain port, where only the CONNECT is judged
    # (headless Chromium makes no picture of its error page, it says why).
    chromium_shot "$proxy_port" "$work/var/before.png" "$(site denied.test /)"
    echo "before, through a plain port: Chromium: $(grep -o 'Page load failed: .*' "$work/var/chromium.out" | head -1)"
fi
expect "bump the blocked: a blocked name on a CONNECT to an allowed host" \
    "$(get "$(site www.casino.test /a)" --connect-to "www.casino.test:$tls_port:ok.test:$tls_port")" \
    "$(blocked "$casino_words" "$(escaped www.casino.test a)")" "$school" ""
expect "bump the blocked: a blocked CONNECT host" "$(get "$(site denied.test /x)")" \
    "307 $origin/blocked.html?reason=blacklist&url=denied.test%3A$tls_port" "$school" ""
expect "bump the blocked: a path entry" "$(get "$(site paths.test /private/x)")" \
    "$(blocked blacklist "$(escaped paths.test private%2Fx)")" "$school" ""
expect "bump the blocked: the path entry's neighbour" "$(get "$(site paths.test /public/x)")" 200 "$school" \
    "origin paths.test:$tls_port /public/x "
# Before, for comparison: Squid's plain port judges the CONNECT alone.
before() { curl -sS --max-time 15 --cacert "$pki/trusted.pem" -x "127.0.0.1:$proxy_port" -o /dev/null -w '%{http_code}' "$@" 2>&1; }
printf '%-66s %s\n' "before (a plain port): a blocked CONNECT host" "$(before "$(site denied.test /before)")" >>"$work/seen"
printf '%-66s %s\n' "before (a plain port): a CONNECT to an address with a blocked name" \
    "$(before --connect-to "$(by_address)" "$(site www.casino.test /before)")" >>"$work/seen"
squid_stop

# --- Bump all: every URL judged, never-decrypt names spliced ----------------
# A rewriter reads the name too (url_rewrite_extras with %ssl::>sni), on a
# configuration of its own that blocks www.other.test.
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[blacklist]\n*://www.other.test/*\n' >"$work/etc/rewrite.conf"
extra="$(block "squid.conf: rewrite" | sed -e "s|/usr/bin/zype-host|$helper|" \
    -e "s|/etc/zype/zype.conf|$work/etc/rewrite.conf|" -e "s|http://intranet.example/blocked|$origin/blocked.html|")
"
printf '%s' "$extra" | grep -q '^url_rewrite_program ' || fail "docs/https.md has no rewrite lines"
recipe bump-all "$work/etc/zype.conf" || exit 1
extra=""
# The bumped request names ok.test (its Host), its TLS name www.other.test.
expect "bump all, the rewriter: a blocked TLS name behind an allowed Host" \
    "$(get "$(site www.other.test /a)" -H "Host: ok.test:$tls_port")" \
    "302 $origin/blocked.html?reason=blacklist&url=https%3A%2F%2Fwww.other.test%2F" "$school" ""
expect "bump all, the rewriter: the same Host and name, allowed" "$(get "$(site ok.test /a)")" 200 "$school" "$ok_body"
expect "bump all: an allowed site, bumped" "$(get "$(site ok.test /a)")" 200 "$school" "$ok_body"
expect "bump all: a never-decrypt site" "$(get "$(site www.bank.test /a)")" 200 "$public" "origin www.bank.test:*"
expect "bump all: a blocked never-decrypt site is terminated" "$(get "$(site bank.test /a)")" "000 exit 35,*" "" ""
expect "bump all: a CONNECT to an address with a blocked name" \
    "$(get "$(site www.casino.test /a)" --connect-to "$(by_address)")" \
    "$(blocked "$casino_words" "$(escaped www.casino.test a)")" "$school" ""
expect "bump all: a path entry" "$(get "$(site paths.test /private/x)")" \
    "$(blocked blacklist "$(escaped paths.test private%2Fx)")" "$school" ""
expect "bump all: the path entry's neighbour" "$(get "$(site paths.test /public/x)")" 200 "$school" \
    "origin paths.test:$tls_port /public/x "
squid_stop

# --- Fail closed: a helper with no configuration splices nothing ------------
for name in peek-and-splice bump-blocked bump-all; do
    recipe "$name" "$work/etc/missing.conf" || continue
    for target in ok.test www.bank.test www.casino.test; do
        got=$(get "$(site "$target" /a)")
        printf '%-66s %s\n' "$name without a configuration, $target:" "$got" >>"$work/seen"
        case "$got" in
        "000 exit "*"||" | "30"[27]" $origin/blocked.html?reason=filter%20unavailable"*"|$school|") ;;
        *) fail "$name without a configuration: $target answered $got" ;;
        esac
    done
    grep -q ' splice ' "$work/var/log/tls.log" && fail "$name without a configuration spliced: $(grep ' splice ' "$work/var/log/tls.log")"
    squid_stop
done
# ssl_bump alone asks a helper that cannot judge, while http_access judges:
# the connection is bumped (and judged), not spliced.
step2="$helper --config $work/etc/missing.conf --squid-acl --format %URI,%ssl::>sni"
if recipe bump-blocked "$work/etc/zype.conf"; then
    expect "bump the blocked, ssl_bump's helper without a configuration: an allowed site" \
        "$(get "$(site ok.test /a)")" 200 "$school" "$ok_body"
    expect "bump the blocked, ssl_bump's helper without a configuration: a blocked name" \
        "$(get "$(site www.casino.test /a)" --connect-to "$(by_address)")" \
        "$(blocked "$casino_words" "$(escaped www.casino.test a)")" "$school" ""
    squid_stop
fi
# Why it answers OK there: Squid splices a connection whose ssl_bump helper
# answers BH (said, not failed: it is Squid's behaviour, not this program's).
printf 'import sys\nfor line in sys.stdin:\n    print(line.split()[0] + " BH message=\\"down\\"", flush=True)\n' >"$work/bh.py"
step2="$python $work/bh.py"
if recipe bump-blocked "$work/etc/zype.conf"; then
    echo "a helper answering BH to ssl_bump: ok.test $(get "$(site ok.test /a)")"
    squid_stop
fi
step2=""
grep '^www.casino.test\|^bank.test' "$work/var/tls-origin.log" | grep -v ' "GET /before ' >"$work/var/leaked"
[ -s "$work/var/leaked" ] && fail "a blocked site's origin was asked for a page: $(head -3 "$work/var/leaked")"
# --- Intercepted: no CONNECT, only an address and its TLS name ----------------
# Two network namespaces of the test: the pupils' (curl) and the gateway's
# (Squid, the origins, the nftables redirect of port 443 to Squid's
# intercepting port), joined by a veth pair. Their ports and addresses are
# private to them.
ns_c=zype-c$$; ns_g=zype-g$$; veth_c=zc$$; veth_g=zg$$
ns_pids=""
ns_stop() {
    for pid in $ns_pids; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    ns_pids=""
    ip netns del "$ns_c" 2>/dev/null; ip netns del "$ns_g" 2>/dev/null
}
trap 'ns_stop; stop_all' EXIT INT TERM
in_g() { ip netns exec "$ns_g" "$@"; }
in_c() { ip netns exec "$ns_c" "$@"; }
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null 2>&1 || ! command -v nft >/dev/null 2>&1 ||
   ! ip netns add "$ns_c" 2>"$work/netns.err"; then
    echo "SKIP: the intercepting set-up needs root, ip and nft to make network namespaces: $(cat "$work/netns.err" 2>/dev/null)"
else
    ip netns add "$ns_g"
    ip link add "$veth_c" netns "$ns_c" type veth peer name "$veth_g" netns "$ns_g"
    in_c ip link set lo up; in_g ip link set lo up
    in_c ip addr add 10.99.0.2/24 dev "$veth_c"; in_c ip link set "$veth_c" up
    in_g ip addr add 10.99.0.1/24 dev "$veth_g"; in_g ip link set "$veth_g" up
    in_c ip route add default via 10.99.0.1
    # The origin's public address, on the gateway.
    in_g ip addr add 203.0.113.7/32 dev lo
    block "nftables: intercept" | sed "s|\"eth1\"|\"$veth_g\"|" >"$work/etc/intercept.nft"
    in_g nft -f "$work/etc/intercept.nft" || fail "nft -f with the docs' redirect"
    rm -f "$work/var/tls-ns.port"
    in_g "$python" "$work/origin.py" "$pki/origin.pem" "$pki/origin.key" "$work/var/tls-ns.port" 203.0.113.7 443 \
        >"$work/var/tls-ns.log" 2>&1 &
    ns_pids="$ns_pids $!"
    (cd "$work/www" && exec ip netns exec "$ns_g" "$python" -m http.server --bind 127.0.0.1 "$origin_port" \
        >"$work/var/origin-ns.log" 2>&1) &
    ns_pids="$ns_pids $!"
    printf '203.0.113.7 %s\n' "$names" >"$work/etc/hosts"
    { squid_conf_head
      printf 'hosts_file %s\ndns_nameservers 127.0.0.1\n' "$work/etc/hosts"
      printf 'tls_outgoing_options cafile=%s\n' "$pki/public-ca.pem"
      printf 'logformat tls %%rm %%ru %%>Hs %%ssl::bump_mode %%ssl::>sni ea=%%ea\n'
      printf 'access_log stdio:%s/var/log/tls.log tls\n' "$work"
      printf 'acl serving url_regex ^%s/ok$\nhttp_access allow serving\n' "$origin"
      { block "squid.conf: common"; block "squid.conf: intercept"; block "squid.conf: bump-blocked"; } | sed \
        -e "s|^http_port 3128 |http_port 127.0.0.1:3128 |" \
        -e "s|/etc/squid/|$work/etc/|g" -e "s|/var/lib/squid/ssl_db|$work/var/ssl_db|g" \
        -e "s|/usr/bin/zype-host|$helper|g" -e "s|/etc/zype/zype.conf|$work/etc/zype.conf|g" \
        -e "s|http://intranet.example/blocked|$origin/blocked.html|g"
      printf 'acl pupils src 10.99.0.0/24\nhttp_access allow pupils\nhttp_access allow localhost\nhttp_access deny all\n'
    } >"$work/squid-intercept.conf"
    grep -q '^https_port 3129 intercept ssl-bump' "$work/squid-intercept.conf" || fail "docs/https.md has no intercepting port"
    rm -rf "$work/var/ssl_db"; "$certgen" -c -s "$work/var/ssl_db" -M 4MB >/dev/null 2>&1
    chown -R proxy "$work/var"; chmod -R a+rX "$work"
    : >"$work/var/log/tls.log"
    ip netns exec "$ns_g" "$squid" -N -f "$work/squid-intercept.conf" >"$work/var/squid-ns.out" 2>&1 &
    ns_pids="$ns_pids $!"
    tries=0
    until [ "$(in_g curl -s -o /dev/null -w '%{http_code}' -x 127.0.0.1:3128 "$origin/ok")" = 200 ]; do
        tries=$((tries + 1)); [ $tries -gt 150 ] && break; sleep 0.2
    done
    [ $tries -gt 150 ] && { fail "the intercepting Squid did not serve"; tail -20 "$work/var/log/cache.log"; }
    # pupil NAME: what a pupil's curl sees of https://NAME/a, connecting to
    # the origin's address (no proxy configured).
    pupil() {
        rm -f "$work/var/body"
        out=$(in_c curl -sS -v --max-time 15 --cacert "$pki/trusted.pem" --resolve "$1:443:203.0.113.7" \
              -o "$work/var/body" -w '%{http_code} %{redirect_url}' "https://$1/a" 2>"$work/var/curl.err"); code=$?
        issuer=$(sed -n 's/^\*  *issuer: //p' "$work/var/curl.err" | head -1)
        out=${out% }
        [ $code -eq 0 ] || out="000 exit $code, $(grep -m1 '^curl:' "$work/var/curl.err")"
        printf '%s|%s|%s' "$out" "$issuer" "$(head -c 300 "$work/var/body" 2>/dev/null | tr '\n' ' ')"
    }
    expect "intercepted: an allowed name, spliced" "$(pupil ok.test)" 200 "$public" "origin ok.test /a "
    expect "intercepted: a blocked name at an allowed address" "$(pupil www.casino.test)" \
        "302 $origin/blocked.html?reason=blacklist&url=https%3A%2F%2Fwww.casino.test%2Fa" "$school" ""
    expect "intercepted: a never-decrypt name, spliced" "$(pupil www.bank.test)" 200 "$public" "origin www.bank.test /a "
    # The made-up CONNECT names the address; the name decided at step 2.
    grep -q '^CONNECT 203.0.113.7:443 [0-9]* splice ok.test ea=no%20rule%20matched$' "$work/var/log/tls.log" ||
        fail "intercepted: no spliced CONNECT to the address: $(head -5 "$work/var/log/tls.log")"
    grep -q '^CONNECT 203.0.113.7:443 [0-9]* bump www.casino.test ea=TLS%20name%20www.casino.test:%20blacklist$' \
        "$work/var/log/tls.log" || fail "intercepted: the name did not decide the bump: $(grep casino "$work/var/log/tls.log")"
    grep -q '^GET https://www.casino.test/a 302 bump www.casino.test ' "$work/var/log/tls.log" ||
        fail "intercepted: the blocked name was not bumped: $(grep casino "$work/var/log/tls.log")"
    ns_stop
    printf '127.0.0.1 %s\n' "$names" >"$work/etc/hosts"
fi

echo "What the client saw (STATUS [LOCATION]|ISSUER|BODY):"
cat "$work/seen"
squid_result https
