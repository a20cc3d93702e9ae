#!/usr/bin/env python3
"""Loopback HTTP and HTTPS server for the HTTP client tests.

Listens on 127.0.0.1 only, on ports chosen by the system, and prints one line
{"http": PORT, "https": PORT, "mute": PORT, "unanswered": PORT} (https 0
when no certificate was given). The mute port accepts connections and then
neither reads nor writes a byte; the unanswered port listens with a full
backlog, so that a connection to it is never set up. The server stops when
its standard input closes, so that it never outlives the test that started
it.

    http_test_server.py [CERT_FILE KEY_FILE]

Paths:
    /json               200 with a small JSON object
    /empty              200 with an empty body
    /status/N           status N with the standard reason phrase
    /reason             404 with the reason phrase "Nothing Here Today"
    /no-reason          404 with an empty reason phrase
    /redirect/N         302 to /redirect/N-1; /redirect/0 answers like /json
    /loop               302 to itself
    /dir/sub/relative   302 to the relative "../../json"
    /to-ftp             302 to an ftp:// URL
    /stalled-404        404 that promises a long body, sends a little and then
                        waits: a client that reads the body of a non-200
                        answer stalls and then fails
    /stalled-body       200 that sends part of its body and then waits
    /slow               200 with {"slow": true}, one byte every SLOW_GAP
                        seconds: slow, but never silent for long
A request whose target is an absolute URL (as a client sends it to a proxy)
is answered 200 with {"proxied": TARGET}.
"""

import json
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STALL_SECONDS = 30
SLOW_GAP = 0.2


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # keep the test output clean
        pass

    def send_body(self, status, body, reason=None, headers=()):
        data = body.encode("utf-8")
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(data)

    def wait_for_hang_up(self):
        self.connection.settimeout(STALL_SECONDS)
        try:
            self.rfile.read(1)  # returns when the client hangs up
        except OSError:
            pass
        self.close_connection = True

    def redirect(self, location):
        self.send_body(302, "redirecting", headers=[("Location", location)])

    def do_GET(self):
        path = self.path
        if path.startswith("http://") or path.startswith("https://"):
            self.send_body(200, json.dumps({"proxied": path}))
        elif path == "/json":
            self.send_body(200, '{"ok": true}')
        elif path == "/empty":
            self.send_body(200, "")
        elif path.startswith("/status/"):
            self.send_body(int(path[len("/status/"):]), '{"not": "read"}')
        elif path == "/reason":
            self.send_body(404, "{}", reason="Nothing Here Today")
        elif path == "/no-reason":
            self.wfile.write(b"HTTP/1.1 404 \r\nContent-Length: 2\r\n\r\n{}")
        elif path.startswith("/redirect/"):
            remaining = int(path[len("/redirect/"):])
            if remaining == 0:
                self.send_body(200, '{"ok": true}')
            else:
                self.redirect("/redirect/%d" % (remaining - 1))
        elif path == "/loop":
            self.redirect("/loop")
        elif path == "/dir/sub/relative":
            self.redirect("../../json")
        elif path == "/to-ftp":
            self.redirect("ftp://127.0.0.1/file.json")
        elif path == "/stalled-404":
            self.send_response(404)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"x" * 16)
            self.wfile.flush()
            self.wait_for_hang_up()
        elif path == "/stalled-body":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b'{"cut": ')
            self.wfile.flush()
            self.wait_for_hang_up()
        elif path == "/slow":
            body = b'{"slow": true}'
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            for i in range(len(body)):
                time.sleep(SLOW_GAP)
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
        else:
            self.send_body(404, "{}")


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that hang up early (as the tests make them do) are expected.
        pass


def serve(server):
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()


def unanswered_listener():
    """A listening socket whose backlog is full: further connection attempts
    get no answer at all (the kernel drops their SYN)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    for _ in range(2):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        filler.connect_ex(listener.getsockname())
        fillers.append(filler)
    time.sleep(0.2)  # let the handshakes that can complete do so
    return listener, fillers


def mute_listener():
    """Accepts connections and keeps them open without a word."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    held = []

    def accept_forever():
        while True:
            held.append(listener.accept()[0])

    threading.Thread(target=accept_forever, daemon=True).start()
    return listener


def main():
    http_server = QuietServer(("127.0.0.1", 0), Handler)
    serve(http_server)
    mute = mute_listener()
    unanswered, fillers = unanswered_listener()
    https_port = 0
    if len(sys.argv) == 3:
        https_server = QuietServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        https_server.socket = context.wrap_socket(https_server.socket, server_side=True)
        https_port = https_server.server_address[1]
        serve(https_server)
    sys.stdout.write(json.dumps({"http": http_server.server_address[1], "https": https_port,
                                 "mute": mute.getsockname()[1],
                                 "unanswered": unanswered.getsockname()[1]}) + "\n")
    sys.stdout.flush()
    # Run until the test closes our standard input (or dies).
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
