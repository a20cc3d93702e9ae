#!/usr/bin/env python3
"""Loopback HTTP server that hands schema documents to the end-to-end tests.

    schema_server.py ROOT_DIR LOG_FILE [PORT]

Listens on 127.0.0.1 only, on PORT or else a port chosen by the system, and
prints that port on one line. It stops when its standard input closes, so that it never
outlives the test that started it. Every request target is appended to
LOG_FILE, one per line, before it is answered.

Paths:
    /status/N[/REASON]   status N with REASON (or the standard phrase), body "{}"
    /redirect/N/REST     N redirects in a row, the last one to /REST
    /loop                302 to itself
    /anything/else       the file ROOT_DIR/anything/else (empty files too), or 404
A request whose target is an absolute URL (as a client sends it to a proxy)
is answered 200 with the schema {"type": "null"}, so that a document fetched
through the proxy is told apart from any other.
"""

import os
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # keep the test output clean
        pass

    def answer(self, status, body=b"", reason=None, headers=()):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)

    def do_GET(self):
        target = self.path
        with self.server.log_lock:
            with open(self.server.log_file, "a", encoding="utf-8") as log:
                log.write(target + "\n")
        if target.startswith("http://") or target.startswith("https://"):
            self.answer(200, b'{"type": "null"}')
            return
        path = urllib.parse.unquote(target.split("?", 1)[0])
        if path.startswith("/status/"):
            code, _, reason = path[len("/status/"):].partition("/")
            self.answer(int(code), b"{}", reason or None)
        elif path.startswith("/redirect/"):
            count, _, rest = path[len("/redirect/"):].partition("/")
            left = int(count)
            location = "/" + rest if left <= 1 else "/redirect/%d/%s" % (left - 1, rest)
            self.answer(302, b"", headers=[("Location", location)])
        elif path == "/loop":
            self.answer(302, b"", headers=[("Location", "/loop")])
        else:
            file = os.path.realpath(os.path.join(self.server.root, path.lstrip("/")))
            if file.startswith(self.server.root + os.sep) and os.path.isfile(file):
                with open(file, "rb") as f:
                    self.answer(200, f.read(), headers=[("Content-Type", "application/json")])
            else:
                self.answer(404, b"{}")


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def main():
    server = QuietServer(("127.0.0.1", int(sys.argv[3]) if len(sys.argv) > 3 else 0), Handler)
    server.root = os.path.realpath(sys.argv[1])
    server.log_file = sys.argv[2]
    server.log_lock = threading.Lock()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
