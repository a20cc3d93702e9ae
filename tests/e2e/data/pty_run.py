"""Runs a program with standard output and standard error on one
pseudo-terminal, as a user's console would, and saves every byte it wrote.

    python3 pty_run.py [--columns N] [--signal NAME] [--fifo PATH] CAPTURE PROGRAM [ARGUMENT...]

The terminal translates nothing (no line feed to CR LF), so CAPTURE holds the
bytes exactly as written, in the order the terminal received them. The
terminal says it is N columns wide (by default it says nothing: 0 columns).
With --signal (INT, TERM), the program gets that signal as soon as it has
drawn its progress line. --fifo makes a named pipe at PATH first, which
nothing opens: a program that opens it to write waits there. Exits with the
program's status, or 128 + the signal's number when a signal ended it; kills
it after 120 seconds.
"""
import fcntl
import os
import pty
import signal
import struct
import subprocess
import sys
import termios

args = sys.argv[1:]
columns = 0
send = None
while args and args[0].startswith("--"):
    if args[0] == "--columns":
        columns = int(args[1])
    elif args[0] == "--signal":
        send = getattr(signal, "SIG" + args[1])
    elif args[0] == "--fifo":
        os.mkfifo(args[1])
    else:
        sys.exit("pty_run.py: unknown option " + args[0])
    args = args[2:]
capture, argv = args[0], args[1:]

master, slave = pty.openpty()
attrs = termios.tcgetattr(slave)
attrs[1] &= ~termios.OPOST
termios.tcsetattr(slave, termios.TCSANOW, attrs)
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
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
    if send is not None and b"\rvmfeedvalidator: " in received:
        child.send_signal(send)
        send = None
try:
    status = child.wait(timeout=120)
except subprocess.TimeoutExpired:
    child.kill()
    status = child.wait()
with open(capture, "wb") as out:
    out.write(received)
sys.exit(128 - status if status < 0 else status)
