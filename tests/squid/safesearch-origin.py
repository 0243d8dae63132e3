#!/usr/bin/env python3
"""safesearch-origin.py CERTS TLS_PORT HTTP_PORT READY ADDRESS...: the
origins of the safe-search check. Serves HTTPS on TLS_PORT, under the
certificate CERTS/ADDRESS.pem (key CERTS/ADDRESS.key), and plain HTTP on
HTTP_PORT, on each ADDRESS. Every answer is one line: the address that took the connection, the
Host header and the request target, so the check sees which origin Squid
reached and what it asked. READY is written once every socket listens; a
port that cannot be bound ends the program with status 3."""
import http.server
import socketserver
import ssl
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = ("origin=%s host=%s path=%s\n" % (self.server.server_address[0],
                                                 self.headers.get("Host", "-"), self.path)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    certs, tls_port, http_port, ready = sys.argv[1:5]
    servers = []
    try:
        for address in sys.argv[5:]:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain("%s/%s.pem" % (certs, address), "%s/%s.key" % (certs, address))
            servers.append(Server((address, int(http_port)), Handler))
            tls = Server((address, int(tls_port)), Handler)
            tls.socket = context.wrap_socket(tls.socket, server_side=True)
            servers.append(tls)
    except OSError as error:
        print("cannot listen: %s" % error, file=sys.stderr)
        sys.exit(3)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(ready, "w") as out:
        out.write("ready\n")
    threading.Event().wait()


if __name__ == "__main__":
    main()
