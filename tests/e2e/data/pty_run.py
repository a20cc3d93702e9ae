"""Runs a program with standard output and standard error on one
pseudo-terminal, as a user's console would, and saves every byte it wrote.

    python3 pty_run.py CAPTURE PROGRAM [ARGUMENT...]

The terminal translates nothing (no line feed to CR LF), so CAPTURE holds the
bytes exactly as written, in the order the terminal received them. Exits with
the program's status; kills it after 120 seconds.
"""
import os
import pty
import subprocess
import sys
import termios

capture, argv = sys.argv[1], sys.argv[2:]
master, slave = pty.openpty()
attrs = termios.tcgetattr(slave)
attrs[1] &= ~termios.OPOST
termios.tcsetattr(slave, termios.TCSANOW, attrs)
child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
os.close(slave)
received = bytearray()
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:  # EIO: the program has closed the terminal
        break
    if not chunk:
        break
    received += chunk
try:
    status = child.wait(timeout=120)
except subprocess.TimeoutExpired:
    child.kill()
    status = child.wait()
with open(capture, "wb") as out:
    out.write(received)
sys.exit(status)
