#!/usr/bin/env python3
"""Loopback HTTP (and HTTPS) server for the tests that fetch over the network.

    loopback_server.py [--root DIR] [--log FILE] [--port N] [--cert CERT_FILE --key KEY_FILE]

Listens on 127.0.0.1 only: plain HTTP on port N (or one the system chooses),
HTTPS on another with the given certificate, and two ports that misbehave:
"mute" accepts connections and then neither reads nor writes a byte;
"unanswered" listens with a full backlog, so that a connection to it is never
set up. Prints one line {"http": PORT, "https": PORT, "mute": PORT,
"unanswered": PORT} (https 0 without a certificate). Stops when its standard
input closes, so that it never outlives the test that started it. With
--log, every request target is appended to FILE, one per line, before it is
answered.

Paths:
    /json                200 with a small JSON object
    /empty               200 with an empty body
    /status/N[/REASON]   status N with REASON (or the standard phrase)
    /no-reason           404 with an empty reason phrase
    /redirect/N/REST     N redirects in a row, the last one to /REST
    /loop                302 to itself
    /dir/sub/relative    302 to the relative "../../json"
    /to-ftp              302 to an ftp:// URL
    /stalled-404         404 that promises a long body, sends a little and then
                         waits: a client that reads the body of a non-200
                         answer stalls and then fails
    /stalled-body        200 that sends part of its body and then waits
    /slow                200 with {"slow": true}, one byte every SLOW_GAP
                         seconds: slow, but never silent for long
    /anything/else       with --root, the file DIR/anything/else (empty files
                         too); otherwise, or when there is none, 404
A request whose target is an absolute URL (as a client sends it to a proxy)
is answered 200 with {"proxied": TARGET, "type": "null"}: the client sees
that the proxy answered, and as a schema it accepts null alone, so that a
document fetched through the proxy is told apart from any other.
"""

import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STALL_SECONDS = 30
SLOW_GAP = 0.2


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # keep the test output clean
        pass

    def answer(self, status, body=b"", reason=None, headers=()):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)

    def wait_for_hang_up(self):
        self.connection.settimeout(STALL_SECONDS)
        try:
            self.rfile.read(1)  # returns when the client hangs up
        except OSError:
            pass
        self.close_connection = True

    def redirect(self, location):
        self.answer(302, b"redirecting", headers=[("Location", location)])

    def do_GET(self):
        target = self.path
        if self.server.log_file:
            with self.server.log_lock:
                with open(self.server.log_file, "a", encoding="utf-8") as log:
                    log.write(target + "\n")
        if target.startswith("http://") or target.startswith("https://"):
            self.answer(200, json.dumps({"proxied": target, "type": "null"}).encode("utf-8"))
            return
        path = urllib.parse.unquote(target.split("?", 1)[0])
        if path == "/json":
            self.answer(200, b'{"ok": true}')
        elif path == "/empty":
            self.answer(200, b"")
        elif path.startswith("/status/"):
            code, _, reason = path[len("/status/"):].partition("/")
            self.answer(int(code), b'{"not": "read"}', reason or None)
        elif path == "/no-reason":
            self.wfile.write(b"HTTP/1.1 404 \r\nContent-Length: 2\r\n\r\n{}")
        elif path.startswith("/redirect/"):
            count, _, rest = path[len("/redirect/"):].partition("/")
            left = int(count)
            self.redirect("/" + rest if left <= 1 else "/redirect/%d/%s" % (left - 1, rest))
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
            self.serve_file(path)

    def serve_file(self, path):
        root = self.server.root
        if root:
            file = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if file.startswith(root + os.sep) and os.path.isfile(file):
                with open(file, "rb") as f:
                    self.answer(200, f.read())
                return
        self.answer(404, b"{}")


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that hang up early (as the tests make them do) are expected.
        pass


def start_server(port, options, context=None):
    server = QuietServer(("127.0.0.1", port), Handler)
    server.root = os.path.realpath(options.root) if options.root else None
    server.log_file = options.log
    server.log_lock = threading.Lock()
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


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
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()

    http_server = start_server(options.port, options)
    https_port = 0
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        https_port = start_server(0, options, context).server_address[1]
    mute = mute_listener()
    unanswered, fillers = unanswered_listener()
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
