#!/usr/bin/env python3
r"""Starts Linux programs for Windows tests that run under Wine.

Wine cannot give a Windows program working pipes to a Linux program (the
pipes break as soon as the Windows side closes its copy of an end, and no
process handle comes back), yet the tests need python3 servers and openssl
from the Linux side. This broker listens on 127.0.0.1, prints its port on one
line, and serves one program per connection:

  request   one line of JSON: {"token": TOKEN, "argv": ["python3", "/path/server.py", ...]}
  answer    "S\n" once the program runs, or "N\n" when argv[0] is not found
            (then the connection ends); then each piece of the program's
            standard output as "D<length>\n" and the bytes; at the end
            "X<exit status>\n" (-N when a signal N ended it)

When the test shuts down its side of the connection (or goes away), the
program's standard input is closed, which ends the servers of the tests; a
program still running 10 s later is killed. Its standard error goes to the
broker's. The broker stops when its own standard input closes.

Any local user may connect to a loopback port, so a request must carry the
token that the broker finds in VMFV_TEST_HOST_BROKER_TOKEN (its caller passes
the same token to the tests); other connections are closed unanswered.

    VMFV_TEST_HOST_BROKER_TOKEN=... host_broker.py
"""

import hmac
import json
import os
import shutil
import socket
import subprocess
import sys
import threading


def serve(conn):
    with conn:
        reader = conn.makefile("rb")
        try:
            request = json.loads(reader.readline())
            token = request["token"]
            argv = request["argv"]
        except (ValueError, KeyError, TypeError):
            return
        if not isinstance(token, str) or not hmac.compare_digest(token.encode(), TOKEN.encode()):
            return
        if not argv or shutil.which(argv[0]) is None:
            conn.sendall(b"N\n")
            return
        child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        conn.sendall(b"S\n")

        def close_input_when_told():
            # Anything the test sends after the request is passed on; its
            # end is the end of the program's input.
            try:
                while True:
                    data = reader.read1(65536)
                    if not data:
                        break
                    child.stdin.write(data)
                    child.stdin.flush()
            except OSError:
                pass
            try:
                child.stdin.close()
            except OSError:
                pass
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()

        threading.Thread(target=close_input_when_told, daemon=True).start()
        try:
            while True:
                data = child.stdout.read1(65536)
                if not data:
                    break
                conn.sendall(b"D%d\n" % len(data) + data)
            conn.sendall(b"X%d\n" % child.wait())
        except OSError:
            child.kill()
            child.wait()


TOKEN = os.environ.get("VMFV_TEST_HOST_BROKER_TOKEN", "")


def main():
    if len(TOKEN) < 16:
        sys.exit("host_broker.py: VMFV_TEST_HOST_BROKER_TOKEN must hold a token of 16 characters or more")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)

    def accept_forever():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_forever, daemon=True).start()
    sys.stdout.write("%d\n" % listener.getsockname()[1])
    sys.stdout.flush()
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
