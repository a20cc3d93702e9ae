#!/usr/bin/env python3
"""The Windows executable on a console window, under Wine.

Wine gives a Windows program whose standard streams are a Linux terminal a
console of that terminal's size, and draws the console's text on the
terminal with escape sequences; so a pseudo-terminal here stands for a
console window, and a small screen model reads back what it would show.
The cases:

  - the progress line of a large feed: drawn in place, never wider than the
    console, erased before the report; none when standard error is a file;
  - Ctrl+C while the line shows: the console's control handler blanks it
    before the process ends;
  - names beyond ASCII on the console whatever its code page (850 and 65001):
    written as UTF-16 with the console's own call. A program that wrote the
    UTF-8 bytes instead would show them in the code page, garbled. (Wine's
    console shows each half of a surrogate pair as a character of its own,
    so names beyond the Basic Multilingual Plane are not tried here; that
    long texts reach the console in pieces that keep pairs whole is a test
    of the platform layer, support_test's Utf16.PiecesNeverPartAPair.)

  console_test.py WINDOWS_EXE WINE_LOADER

The environment chooses the Wine prefix (WINEPREFIX). Exits 1 when a case
fails; the last line counts the cases: "N passed, N failed".
"""

import fcntl
import os
import pty
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

COLUMNS = 50
NAME = "caf\u00e9\u65e5\u672c.json"  # no blank: cmd /c takes the line apart on blanks


class Screen:
    """What a terminal shows after the bytes given: the few controls that
    Wine's console draws with (carriage return, line feed, erase to the end
    of the line, cursor moves, cursor visibility). Keeps the widest line the
    terminal ever showed."""

    CONTROL = re.compile(r"\x1b\[([?0-9;]*)([A-Za-z])")

    def __init__(self):
        self.lines = [""]
        self.row = self.col = 0
        self.widest = 0

    def put(self, text):
        line = self.lines[self.row].ljust(self.col)
        self.lines[self.row] = line[:self.col] + text + line[self.col + len(text):]
        self.col += len(text)
        self.widest = max(self.widest, len(self.lines[self.row].rstrip()))

    def feed(self, data):
        text = data.decode("utf-8", "replace")
        at = 0
        while at < len(text):
            control = self.CONTROL.match(text, at)
            if control:
                self.control(control.group(1), control.group(2))
                at = control.end()
                continue
            c = text[at]
            at += 1
            if c == "\r":
                self.col = 0
            elif c == "\n":
                self.row += 1
                if self.row == len(self.lines):
                    self.lines.append("")
            elif c == "\b":
                self.col = max(0, self.col - 1)
            elif c == "\x1b":
                raise ValueError("unknown escape sequence at %r" % text[at - 1:at + 10])
            else:
                self.put(c)

    def control(self, params, final):
        n = int(params) if params.isdigit() else 1
        if final == "K":
            self.lines[self.row] = self.lines[self.row][:self.col]
        elif final == "C":
            self.col += n
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final in "hlm":
            pass  # cursor visibility, modes, colours
        elif final == "H":
            row, _, col = params.partition(";")
            self.row = int(row or 1) - 1
            self.col = int(col or 1) - 1
            while len(self.lines) <= self.row:
                self.lines.append("")
        elif final == "J":
            self.lines, self.row, self.col = [""], 0, 0
        else:
            raise ValueError("unknown control sequence %r%r" % (params, final))

    def text(self):
        return "\n".join(line.rstrip() for line in self.lines).strip("\n")


def on_console(argv, cwd, stderr_file=None, interrupt_when=None, code_page=None):
    """Runs argv (a Windows program under Wine) on a pseudo-terminal COLUMNS
    wide that is its controlling terminal, so that ^C typed on it interrupts
    it. Returns (status, screen, raw bytes). interrupt_when: ^C is typed once
    the raw output holds these bytes."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, COLUMNS, 0, 0))

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    err = open(stderr_file, "wb") if stderr_file else slave
    child = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=err,
                             preexec_fn=controlling_terminal)
    os.close(slave)
    if stderr_file:
        err.close()
    raw = b""
    deadline = time.time() + 300
    while time.time() < deadline:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the program has closed the terminal
            break
        if not chunk:
            break
        raw += chunk
        if interrupt_when is not None and interrupt_when in raw:
            interrupt_when = None
            os.write(master, b"\x03")
    try:
        status = child.wait(timeout=max(1, deadline - time.time()))
    except subprocess.TimeoutExpired:
        child.kill()
        status = child.wait()
    os.close(master)
    screen = Screen()
    screen.feed(raw)
    return status, screen, raw


def large_feed(path):
    """A valid feed of about 80 MB (above the size that gets a progress line)
    with one violation in its last element."""
    with open(path, "w") as f:
        size, i = 2, 0
        f.write("[\n")
        while size < 80 << 20:
            item = '{"id": %d, "name": "title number %d"},\n' % (i, i)
            f.write(item)
            size += len(item)
            i += 1
        f.write('{"name": "last"}\n]\n')
    return i  # the index of the last element, on line i + 2


def main():
    exe, wine = (os.path.abspath(a) for a in sys.argv[1:3])
    work = tempfile.mkdtemp(prefix="vmfv-console-")
    last = large_feed(os.path.join(work, "big.json"))
    with open(os.path.join(work, "schema.json"), "w") as f:
        f.write('{"items": {"required": ["id"]}}')
    with open(os.path.join(work, NAME), "w", encoding="utf-8") as f:
        f.write('[{"name": "x"}]')
    report = "big.json:%d:1: %d: id is required" % (last + 2, last)
    args = ["-feed", "big.json", "-schema", "schema.json", "-report", "lines"]
    passed = failed = 0

    def check(name, ok, detail):
        nonlocal passed, failed
        if ok:
            passed += 1
            print("ok:", name)
        else:
            failed += 1
            print("FAILED:", name)
            print("  " + detail.replace("\n", "\n  "))

    # The progress line on the console: drawn in place, fitting the console,
    # then erased: the screen ends showing the report alone.
    # The first frame is drawn as the syntax check starts; later stages
    # show only when they outlast a redraw, which a fast machine need not.
    status, screen, raw = on_console([wine, exe] + args, work)
    check("progress line drawn on a console",
          status == 0 and b"checking syntax " in raw,
          "status %d, output %r" % (status, raw[:600]))
    check("progress line never wider than the console",
          screen.widest <= COLUMNS - 1, "widest line %d for %d columns: %r" % (screen.widest, COLUMNS, raw[:600]))
    check("progress line erased before the report", screen.text() == report, "screen:\n" + screen.text())

    # Standard error a file: no progress line, in the file or on the screen.
    status, screen, raw = on_console([wine, exe] + args, work, stderr_file=os.path.join(work, "err.txt"))
    with open(os.path.join(work, "err.txt"), "rb") as f:
        err = f.read()
    check("no progress line when standard error is a file",
          status == 0 and err == b"" and screen.text() == report and b"vmfeedvalidator: " not in raw,
          "status %d, standard error %r, screen:\n%s" % (status, err[:200], screen.text()))

    # Ctrl+C while the line shows: a schema that refers to a server that
    # accepts and never answers keeps the run waiting with its line drawn.
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    with open(os.path.join(work, "remote.schema.json"), "w") as f:
        f.write('{"$ref": "http://127.0.0.1:%d/feed.schema.json"}' % server.getsockname()[1])
    status, screen, raw = on_console([wine, exe, "-feed", "big.json", "-schema", "remote.schema.json"], work,
                                     interrupt_when=b"validating ")
    server.close()
    # The terminal echoes the ^C typed; nothing of the line may be left. A
    # run that went on instead would end with the fetch's failure on the
    # screen, or be killed at the deadline with its line standing. (Wine
    # gives the loader's status 0 either way: it tells nothing here.)
    check("Ctrl+C erases the progress line",
          b"validating " in raw and screen.text() in ("", "^C"),
          "status %d, screen:\n%s\nraw: %r" % (status, screen.text(), raw[-400:]))

    # Names beyond ASCII, through cmd with the console's code page set.
    for code_page in ("850", "65001"):
        command = "chcp %s >nul & %s -feed %s -schema schema.json -report lines" % (
            code_page, "Z:" + exe.replace("/", "\\"), NAME)
        status, screen, raw = on_console([wine, "cmd.exe", "/c", command], work)
        expected = NAME + ":1:2: 0: id is required"
        check("name beyond ASCII on a console in code page " + code_page,
              status == 0 and screen.text() == expected,
              "expected %r, screen %r, raw %r" % (expected, screen.text(), raw[:400]))

    shutil.rmtree(work)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
