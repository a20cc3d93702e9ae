#!/usr/bin/env python3
"""The Windows build prints what the Linux build prints.

Runs the Linux binary and the Windows executable (under Wine) on the same
cases, each in its own copy of the same files, and compares the bytes of
standard output and standard error, the exit status, and every file the runs
leave behind. The Windows runs name their files the Windows way: drive-letter
paths (Wine maps Z: to the Linux root) with '\\' separators, relative paths
with '\\' too, and network paths (\\\\server\\share\\..., which Wine maps through
the prefix's dosdevices/unc/ directory to a share made for the run). Where the
two builds print a path, the Windows one is written back the POSIX way before
comparing; nothing else is changed.

  same_output_test.py LINUX_BINARY WINDOWS_EXE WINE_LOADER

The environment chooses the Wine prefix (WINEPREFIX). Exits 1 when a case
differs; the last line counts the cases: "N passed, N failed".
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
UNICODE_DIR = "Caf\u00e9 \u65e5\u672c"

# {d} is the case tree's absolute root, {u} the same tree as a network share
# (the Linux runs take {d} for it); other paths are relative to the tree (the
# working directory of every run). Output paths go under out/.
CASES = [
    ("valid feed", ["-feed", "{d}/plain/feed.json", "-schema", "{d}/plain/feed.schema.json"]),
    ("planted faults", ["-feed", "{d}/plain/feed-with-faults.json", "-schema", "{d}/plain/feed.schema.json"]),
    ("names in other scripts",
     ["-feed", "{d}/" + UNICODE_DIR + "/flux \U0001F4FA \u2713.json",
      "-schema", "{d}/" + UNICODE_DIR + "/feed.schema.json"]),
    ("reference to a neighbour file with a space",
     ["-feed", "{d}/" + UNICODE_DIR + "/small.json", "-schema", "{d}/" + UNICODE_DIR + "/ref.schema.json"]),
    ("relative paths", ["-feed", "plain/feed-with-faults.json", "-schema", UNICODE_DIR + "/feed.schema.json"]),
    ("attached values", ["--feed={d}/plain/feed.json", "-schema={d}/plain/feed.schema.json"]),
    ("copy into new directories",
     ["-feed", "{d}/plain/feed.json", "-schema", "{d}/plain/feed.schema.json", "-output", "out/new/deeper/copy.json"]),
    ("copy into a new directory named in other scripts",
     ["-feed", "{d}/" + UNICODE_DIR + "/flux \U0001F4FA \u2713.json", "-schema", "{d}/plain/feed.schema.json",
      "-output", "{d}/out/sous-dossier \u00e9/\u65e5\u672c.json"]),
    ("copy replacing a large feed in place",
     ["-feed", "{d}/plain/big.json", "-schema", "{d}/plain/feed.schema.json", "-output", "plain/big.json"]),
    ("copy under a file", ["-feed", "{d}/plain/feed.json", "-schema", "{d}/plain/feed.schema.json",
                           "-output", "plain/afile/sub/copy.json"]),
    ("copy onto a directory", ["-feed", "{d}/plain/feed.json", "-schema", "{d}/plain/feed.schema.json",
                               "-output", "plain"]),
    ("missing feed", ["-feed", "{d}/plain/none.json", "-schema", "{d}/plain/feed.schema.json",
                      "-output", "out/never/copy.json"]),
    ("missing schema", ["-feed", "{d}/plain/feed.json", "-schema", "{d}/plain/none.schema.json"]),
    ("feed is a directory", ["-feed", "{d}/plain", "-schema", "{d}/plain/feed.schema.json"]),
    ("syntax error", ["-feed", "{d}/plain/bad.json", "-schema", "{d}/plain/feed.schema.json",
                      "-output", "out/bad/copy.json"]),
    ("network paths", ["-feed", "{u}/plain/feed-with-faults.json", "-schema", "{u}/plain/feed.schema.json",
                       "-output", "{u}/out/share/copy.json"]),
    ("reference to a neighbour file on a network path",
     ["-feed", "{u}/" + UNICODE_DIR + "/small.json", "-schema", "{u}/" + UNICODE_DIR + "/ref.schema.json"]),
    ("missing feed on a network path", ["-feed", "{u}/plain/none.json", "-schema", "{u}/plain/feed.schema.json"]),
    ("version", ["-version"]),
    ("usage", []),
    ("help", ["-h"]),
    ("unknown flag", ["-nope"]),
    ("flag value in other scripts", ["-feed", "\u00e9t\u00e9.json", "-schema"]),
]


def make_tree(root):
    plain = os.path.join(root, "plain")
    other = os.path.join(root, UNICODE_DIR)
    os.makedirs(plain)
    os.makedirs(other)
    for name in ("feed.json", "feed-with-faults.json", "feed.schema.json"):
        shutil.copy(os.path.join(REPO, "examples", name), plain)
        shutil.copy(os.path.join(REPO, "examples", name), other)
    os.rename(os.path.join(other, "feed.json"), os.path.join(other, "flux \U0001F4FA \u2713.json"))
    with open(os.path.join(REPO, "examples", "feed.json"), "rb") as f:
        feed = f.read()
    # Over the size from which files are mapped rather than read.
    with open(os.path.join(plain, "big.json"), "wb") as f:
        f.write(feed.replace(b"{", b"{" + b" " * 1000 + b"\r\n", 1200))
    with open(os.path.join(plain, "bad.json"), "wb") as f:
        f.write(b'{\n  "a": [1,\n  2,, 3]\n}\r\n')
    with open(os.path.join(plain, "afile"), "wb") as f:
        f.write(b"x")
    with open(os.path.join(other, "ref.schema.json"), "wb") as f:
        f.write(b'{"$schema": "http://json-schema.org/draft-07/schema#",'
                b' "properties": {"x": {"$ref": "other%20schema.json#/definitions/s"}}}')
    with open(os.path.join(other, "other schema.json"), "wb") as f:
        f.write(b'{"definitions": {"s": {"type": "string", "minLength": 3}}}')
    with open(os.path.join(other, "small.json"), "wb") as f:
        f.write('{"x": "\u00e9"}'.encode())


def windows_path(path):
    return ("Z:" + path if path.startswith("/") else path).replace("/", "\\")


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    return done.stdout, done.stderr, done.returncode


def snapshot(root):
    files = {}
    for top, dirs, names in os.walk(root):
        for name in dirs:
            files[os.path.relpath(os.path.join(top, name), root) + "/"] = None
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def main():
    linux_binary, windows_exe, wine = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="vmfv-same-output-")
    linux_root = os.path.join(work, "linux")
    windows_root = os.path.join(work, "windows")
    make_tree(linux_root)
    make_tree(windows_root)
    # \\vmfv-host\<share>: Wine opens \\SERVER\SHARE\... as
    # $WINEPREFIX/dosdevices/unc/SERVER/SHARE/...
    share = os.path.basename(work)
    unc_dir = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "unc", "vmfv-host")
    os.makedirs(unc_dir, exist_ok=True)
    os.symlink(windows_root, os.path.join(unc_dir, share))
    unc_root = "\\\\vmfv-host\\" + share

    # A path the Windows build printed: from its root, or from one of the
    # tree's top names, up to a quote, a colon or the end of the line.
    win_root = windows_path(windows_root)
    printed_path = re.compile(
        "(?:" + re.escape(win_root) + "|" + re.escape(unc_root) + "|(?:plain|out|" + re.escape(UNICODE_DIR)
        + r")\\)[^'\n:]*")

    def as_posix(match):
        text = match.group(0)
        for root in (win_root, unc_root):
            if text.startswith(root):
                text = linux_root + text[len(root):]
        return text.replace("\\", "/")

    passed = failed = 0
    for name, args in CASES:
        linux_args = [a.replace("{d}", linux_root).replace("{u}", linux_root) for a in args]
        windows_args = [a.replace("{d}", win_root).replace("/", "\\").replace("{u}", unc_root) for a in args]
        expected = run([linux_binary] + linux_args, linux_root)
        out, err, status = run([wine, windows_exe] + windows_args, windows_root)
        got = (printed_path.sub(as_posix, out.decode("utf-8", "surrogateescape"))
               .encode("utf-8", "surrogateescape"), err, status)
        if got == expected:
            passed += 1
            print("same:", name)
            continue
        failed += 1
        print("DIFFERENT:", name)
        for label, e, g in zip(("stdout", "stderr", "status"), expected, got):
            if e != g:
                print("  %s, Linux:   %r\n  %s, Windows: %r" % (label, e, label, g))

    # What the runs left on disk: the formatted copies, the directories made.
    left_linux, left_windows = snapshot(linux_root), snapshot(windows_root)
    if left_linux == left_windows:
        passed += 1
        print("same: files left behind")
    else:
        failed += 1
        print("DIFFERENT: files left behind")
        for path in sorted(set(left_linux) | set(left_windows)):
            if left_linux.get(path) != left_windows.get(path):
                print("  " + path)
    os.unlink(os.path.join(unc_dir, share))
    shutil.rmtree(work)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
