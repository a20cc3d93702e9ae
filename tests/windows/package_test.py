#!/usr/bin/env python3
"""The Windows release zip, as a user gets it.

Unpacks the zip made by scripts/package-windows.sh into the C: drive of a
fresh Wine prefix (nothing installed in it but Wine itself) and checks:

  - one folder, named as the zip, with the program, README.txt, NOTICES.txt,
    the notices of every library and GMP's relink kit;
  - the texts a Windows user reads end their lines in CR LF and have every
    placeholder filled; every file NOTICES.txt points to is there, and each
    library's notice is the licence it names;
  - GMP's source is Debian's source package whole: the files its .dsc lists,
    with the sizes and checksums it gives;
  - the program, run from the unpacked folder on the example feeds (copied
    to C:\\Feeds and schemas), prints what the Linux build prints, writes the
    same formatted copy, and gives the same exit statuses;
  - the relink kit links, with the GMP that the build used, into a program
    that does the same.

  package_test.py ZIP LINUX_BINARY WINE_LOADER WINESERVER LIBGMP

Exits 1 when a check fails; the last line counts the checks:
"N passed, N failed".
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Each library's notice file, and words of the licence that NOTICES.txt
# names for it (compared with the blanks between words made one).
LICENCES = [
    ("licenses/re2/LICENSE.txt", "Redistribution and use in source and binary forms"),
    ("licenses/gmp/COPYING.LESSERv3.txt", "GNU LESSER GENERAL PUBLIC LICENSE Version 3"),
    ("licenses/gmp/COPYINGv3.txt", "GNU GENERAL PUBLIC LICENSE Version 3"),
    ("licenses/gmp/COPYINGv2.txt", "GNU GENERAL PUBLIC LICENSE Version 2"),
    ("licenses/openssl/LICENSE.txt", "Apache License Version 2.0"),
    ("licenses/curl/COPYING.txt", "COPYRIGHT AND PERMISSION NOTICE"),
    ("licenses/mingw-w64/copyright.txt", "mingw-w64-libraries/winpthreads"),
    ("licenses/gcc/copyright.txt", "GCC RUNTIME LIBRARY EXCEPTION"),
    ("licenses/gcc/GPL-3.txt", "GNU GENERAL PUBLIC LICENSE Version 3"),
]
TEXTS = ["README.txt", "NOTICES.txt", "relink/RELINK.txt"]


def main():
    zip_path, linux_binary, wine, wineserver, libgmp = (os.path.abspath(a) for a in sys.argv[1:6])
    work = tempfile.mkdtemp(prefix="vmfv-package-")
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    passed = failed = 0

    def check(name, ok, detail=""):
        nonlocal passed, failed
        if ok:
            passed += 1
            print("ok:", name)
        else:
            failed += 1
            print("FAILED:", name)
            if detail:
                print("  " + str(detail).replace("\n", "\n  "))
        return ok

    def run(command, cwd):
        done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=300)
        return done.stdout, done.stderr, done.returncode

    try:
        subprocess.run([wine, "wineboot.exe", "--init"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        drive_c = os.path.join(env["WINEPREFIX"], "drive_c")

        # --- what the zip holds ------------------------------------------------
        name = os.path.basename(zip_path)[:-len(".zip")]
        with zipfile.ZipFile(zip_path) as z:
            entries = z.namelist()
            z.extractall(drive_c)
        check("one folder named as the zip", entries and all(e.startswith(name + "/") for e in entries),
              sorted({e.split("/")[0] for e in entries}))
        top = os.path.join(drive_c, name)
        for text in TEXTS:
            with open(os.path.join(top, text), "rb") as f:
                data = f.read()
            check(text + ": CR LF line ends, placeholders filled",
                  data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n") and
                  data.count(b"\r") == data.count(b"\r\n") and not re.search(rb"@[A-Z_]+@", data),
                  data[:300])
        with open(os.path.join(top, "NOTICES.txt"), encoding="utf-8") as f:
            notices = f.read()
        named = sorted(set(re.findall(r"(?:licenses|relink)\\[\w.\\-]+", notices)))
        missing = [n for n in named if not os.path.exists(os.path.join(top, n.replace("\\", "/")))]
        check("every file NOTICES.txt names is in the zip", named and not missing, missing)
        for path, words in LICENCES:
            full = os.path.join(top, path)
            text = open(full, encoding="utf-8", errors="replace").read() if os.path.exists(full) else ""
            check(path + " holds its licence", " ".join(words.split()) in " ".join(text.split()), text[:200])

        # GMP's source, as the .dsc lists it.
        source = os.path.join(top, "relink", "gmp-source")
        dscs = [f for f in os.listdir(source) if f.endswith(".dsc")]
        listed = []
        if check("relink/gmp-source holds one .dsc", len(dscs) == 1, os.listdir(source)):
            with open(os.path.join(source, dscs[0]), encoding="utf-8") as f:
                dsc = f.read()
            block = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", dsc, re.M)
            listed = [line.split() for line in block.group(1).splitlines()] if block else []
        bad = []
        for digest, size, file in listed:
            path = os.path.join(source, file)
            data = open(path, "rb").read() if os.path.exists(path) else b""
            if len(data) != int(size) or hashlib.sha256(data).hexdigest() != digest:
                bad.append(file)
        check("GMP's source package whole", listed and not bad and
              any(f.endswith(".orig.tar.xz") or ".orig.tar." in f for _, _, f in listed), bad or listed)

        # --- the program, from the unpacked folder ----------------------------
        feeds = os.path.join(drive_c, "Feeds and schemas")
        shutil.copytree(os.path.join(REPO, "examples"), feeds)
        linux = os.path.join(work, "linux")
        shutil.copytree(os.path.join(REPO, "examples"), linux)
        exe = os.path.join(top, "vmfeedvalidator.exe")
        win_feeds = "C:\\Feeds and schemas\\"
        runs = [
            ("valid example with a copy",
             ["-feed", "{d}feed.json", "-schema", "{d}feed.schema.json", "-output", "{d}out{s}feed.json"]),
            ("example with faults, -exit-status",
             ["-feed", "{d}feed-with-faults.json", "-schema", "{d}feed.schema.json", "-exit-status"]),
            ("example with faults, json report",
             ["-feed", "feed-with-faults.json", "-schema", "feed.schema.json", "-report", "json"]),
            ("banner", ["-version"]),
        ]
        results = {}
        for label, args in runs:
            expected = run([linux_binary] + [a.format(d=linux + "/", s="/") for a in args], linux)
            got = run([wine, exe] + [a.format(d=win_feeds, s="\\") for a in args], feeds if "{d}" not in
                      " ".join(args) else top)
            results[label] = got
            # The json report names where each keyword stands by the schema's
            # file URL, which differs between the two folders.
            expected, got = (tuple(re.sub(rb'"file:///[^"#]*/feed\.schema\.json#', b'"SCHEMA#', part)
                                   if isinstance(part, bytes) else part for part in result)
                             for result in (expected, got))
            check("the unpacked program: " + label, got == expected and got[2] in (0, 1),
                  "Linux:   %r\nWindows: %r" % (expected, got))
        with open(os.path.join(linux, "out", "feed.json"), "rb") as f:
            linux_copy = f.read()
        copy = os.path.join(feeds, "out", "feed.json")
        check("the same formatted copy", os.path.exists(copy) and open(copy, "rb").read() == linux_copy)

        # --- GMP's relink kit -----------------------------------------------------
        relinked = os.path.join(work, "relinked")
        os.mkdir(relinked)
        out, err, status = run(["sh", os.path.join(top, "relink", "relink.sh"), libgmp], relinked)
        relinked_exe = os.path.join(relinked, "vmfeedvalidator.exe")
        if check("relink.sh links the kit with a GMP", status == 0 and os.path.exists(relinked_exe), err[-2000:]):
            args = ["-feed", "feed-with-faults.json", "-schema", "feed.schema.json", "-report", "json"]
            got = run([wine, relinked_exe] + args, feeds)
            check("the relinked program does the same", got == results["example with faults, json report"],
                  "%r\n%r" % (got, results["example with faults, json report"]))
    finally:
        subprocess.run([wineserver, "-k"], env=env, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
