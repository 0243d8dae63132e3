#!/usr/bin/env python3
"""fake-dns.py ADDRESS PORT FLAGFILE: a small DNS server of the tests, on UDP
and TCP, that misbehaves on purpose. The first label of the question picks
what it does:
  spoof    first forged answers: one larger than any answer, one with
           another id, one to another question, one from another port, one
           with the id and question that does not hold together; then,
           a moment later, the true answer (categories 4a)
  garbage  a TXT answer that is no rating
  cut      an answer cut inside its record
  big      over UDP an empty truncated answer; over TCP the answer (4a)
  silent   no answer at all
  fail     SERVFAIL
  good...  the answer (categories 4a)
anything else: NXDOMAIN with the zone's SOA. While FLAGFILE exists nothing is
answered (the server is down). Every question is logged on standard output
("udp NAME", "tcp NAME")."""
import os
import socket
import struct
import sys
import threading
import time

address, port, flag = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ZONE = b"\x06rating\x04zype\x04test\x00"


def question_of(query):
    at = 12
    while query[at] != 0:
        at += query[at] + 1
    return query[12:at + 5]


def first_label(question):
    return question[1:1 + question[0]].decode("ascii", "replace").lower()


def dotted(question):
    labels, at = [], 0
    while question[at] != 0:
        labels.append(question[at + 1:at + 1 + question[at]].decode("ascii", "replace"))
        at += question[at] + 1
    return ".".join(labels).lower()


def txt(text):
    data = bytes([len(text)]) + text
    return b"\xc0\x0c" + struct.pack(">HHIH", 16, 1, 300, len(data)) + data


def soa():
    data = b"\x02ns" + ZONE + b"\x0ahostmaster" + ZONE + struct.pack(">IIIII", 1, 3600, 600, 604800, 60)
    return ZONE + struct.pack(">HHIH", 6, 1, 60, len(data)) + data


def message(ident, flags, question, answers=(), authority=()):
    head = struct.pack(">HHHHHH", ident, flags, 1, len(answers), len(authority), 0)
    return head + question + b"".join(answers) + b"".join(authority)


def answers_for(query, tcp):
    ident = struct.unpack(">H", query[:2])[0]
    question = question_of(query)
    label = first_label(question)
    down = os.path.exists(flag)  # decided before the question is logged
    print(("tcp " if tcp else "udp ") + dotted(question), flush=True)
    if down or label == "silent":
        return []
    good = message(ident, 0x8580, question, [txt(b"zr1 c=4a")])
    if label == "spoof":
        other = b"\x05other" + ZONE + b"\x00\x10\x00\x01"
        forged = message(ident, 0x8580, question, [txt(b"zr1 c=27")])
        return [message(ident ^ 0x5555, 0x8580, question, [txt(b"zr1 c=27 " + b"x" * 200)] * 25),
                message(ident ^ 0x5555, 0x8580, question, [txt(b"zr1 c=27")]),
                message(ident, 0x8580, other, [txt(b"zr1 c=27")]),
                ("other port", forged), forged[:-3], ("pause", 0.05), good]
    if label == "garbage":
        return [message(ident, 0x8580, question, [txt(b"not a rating")])]
    if label == "cut":
        return [good[:-5]]
    if label == "big":
        return [good] if tcp else [message(ident, 0x8780, question)]
    if label == "fail":
        return [message(ident, 0x8182, question)]
    if label.startswith("good"):
        return [good]
    return [message(ident, 0x8583, question, [], [soa()])]


def serve_udp(sock):
    elsewhere = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    elsewhere.bind((address, 0))
    while True:
        query, peer = sock.recvfrom(4096)
        for reply in answers_for(query, False):
            if isinstance(reply, tuple) and reply[0] == "pause":
                time.sleep(reply[1])
            elif isinstance(reply, tuple):
                elsewhere.sendto(reply[1], peer)
            else:
                sock.sendto(reply, peer)


def serve_tcp_client(conn):
    with conn:
        try:
            length = struct.unpack(">H", conn.recv(2))[0]
            query = b""
            while len(query) < length:
                query += conn.recv(length - len(query))
            for reply in answers_for(query, True):
                if not isinstance(reply, tuple):
                    conn.sendall(struct.pack(">H", len(reply)) + reply)
        except (OSError, struct.error):
            pass


def serve_tcp(sock):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=serve_tcp_client, args=(conn,), daemon=True).start()


udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind((address, port))
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind((address, port))
tcp.listen(16)
threading.Thread(target=serve_tcp, args=(tcp,), daemon=True).start()
print("ready", flush=True)
serve_udp(udp)
