#!/usr/bin/env python3
"""Prints deb-src entries (deb822) for the Debian archive that this machine's
apt installs from, so that apt-get source fetches from the same place: a
machine with a local mirror then uses that mirror.

    debian-source-entries.py CODENAME

Reads the files that apt reads (its configured sources.list in the one-line
form, and the *.list and *.sources files of its sources.list.d in the one-line
and the deb822 form; files with any other suffix, such as lists disabled by
renaming, are not read) and turns each enabled "deb" entry of Debian's archive
into a "deb-src" entry with the same URI, suite, components and signing key,
and the options that decide whether apt trusts the archive's Release file.

An entry is Debian's archive when the Release file that apt fetched for it
says "Origin: Debian"; when apt has not fetched it yet, when it is signed by a
key of debian-archive-keyring; and when it names no key, when its suite is
the release (CODENAME) or one of its -updates, -security, -backports or
-proposed-updates suites and its components are Debian's. Nothing is
written; the output is for a private sources.list.d.

Exits 1, with one line on standard error, when no entry qualifies.
"""

import glob
import os
import re
import subprocess
import sys

# Options carried over to the deb-src entry: the signing key, and the
# settings that decide whether apt accepts the archive's Release file (a
# snapshot mirror needs Check-Valid-Until: no, for example). Lower case, as
# apt compares them.
CARRIED = {
    "signed-by": "Signed-By",
    "trusted": "Trusted",
    "check-valid-until": "Check-Valid-Until",
    "valid-until-min": "Valid-Until-Min",
    "valid-until-max": "Valid-Until-Max",
    "check-date": "Check-Date",
    "date-max-future": "Date-Max-Future",
    "inrelease-path": "InRelease-Path",
    "allow-insecure": "Allow-Insecure",
    "allow-weak": "Allow-Weak",
    "allow-downgrade-to-insecure": "Allow-Downgrade-To-Insecure",
}

DEBIAN_COMPONENTS = {"main", "contrib", "non-free", "non-free-firmware"}
SUITE_SUFFIXES = ("", "-updates", "-security", "-backports", "-backports-sloppy", "-proposed-updates")


def apt_config():
    """The sources.list file, the sources.list.d directory and the lists directory."""
    out = subprocess.run(
        ["apt-config", "shell", "list", "Dir::Etc::SourceList/f", "parts", "Dir::Etc::SourceParts/d",
         "lists", "Dir::State::lists/d"],
        check=True, capture_output=True, text=True).stdout
    values = dict(re.findall(r"^(\w+)='(.*)'$", out, re.M))
    return values.get("list", ""), values.get("parts", ""), values.get("lists", "")


def one_line_entries(text):
    """Entries of a one-line sources.list: dicts of lower-case keys to lists of words."""
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        match = re.match(r"^(\S+)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not match:
            continue
        kind, options, uri, suite, components = match.groups()
        entry = {"types": [kind], "uris": [uri], "suites": [suite], "components": components.split()}
        for option in (options or "").split():
            key, sep, value = option.partition("=")
            if sep and not key.endswith(("+", "-")):
                entry[key.lower()] = value.split(",") if key.lower() == "signed-by" else [value]
        yield entry


def deb822_entries(text):
    """Entries of a deb822 .sources file. A multi-line value (an inline key)
    keeps its lines; list values are split on white space."""
    for paragraph in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in paragraph.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line
                continue
            name, sep, value = line.partition(":")
            if sep and name.strip():
                key = name.strip().lower()
                fields[key] = value.strip()
        if not fields:
            continue
        if fields.get("enabled", "yes").strip().lower() in ("no", "false", "0"):
            continue
        entry = {}
        for key, value in fields.items():
            if key == "signed-by" and "\n" in value.strip():
                entry[key] = [value]  # an inline key, kept whole
            else:
                entry[key] = value.split()
        yield entry


def read_entries(source_list, source_parts):
    files = []
    if source_list and os.path.isfile(source_list):
        files.append((source_list, one_line_entries))
    if source_parts and os.path.isdir(source_parts):
        for path in sorted(glob.glob(os.path.join(source_parts, "*"))):
            if path.endswith(".list"):
                files.append((path, one_line_entries))
            elif path.endswith(".sources"):
                files.append((path, deb822_entries))
    for path, parse in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            yield from parse(f.read())


def list_file_prefix(uri, suite):
    """The name apt gives the files of a suite in its lists directory."""
    uri = uri if uri.endswith("/") else uri + "/"
    index = uri + suite if suite.endswith("/") else uri + "dists/" + suite + "/"
    index = re.sub(r"^[a-z0-9+.-]+:/*", "", index)  # the scheme
    index = re.sub(r"^[^/@]*@", "", index)  # user and password
    out = []
    for ch in index:
        if ch in '\\|{}[]<>"^~_=!@#$%&*' or ord(ch) <= 0x20 or ord(ch) >= 0x7F:
            out.append("%%%02x" % ord(ch))
        else:
            out.append(ch)
    return "".join(out).replace("/", "_")


def release_origin(lists, uri, suite):
    """The Origin of the suite's Release file as apt fetched it, or None."""
    prefix = os.path.join(lists, list_file_prefix(uri, suite))
    for name in ("InRelease", "Release"):
        try:
            with open(prefix + name, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("Origin:"):
                        return line.split(":", 1)[1].strip()
                    if not line.strip() and name == "Release":
                        break
        except OSError:
            continue
    return None


def debian_keyrings():
    try:
        out = subprocess.run(["dpkg-query", "-L", "debian-archive-keyring"], capture_output=True, text=True).stdout
    except OSError:
        return set()
    return {os.path.realpath(p) for p in out.split() if p.endswith((".gpg", ".asc"))}


def is_debian(entry, uri, suite, codename, lists, keyrings):
    origin = release_origin(lists, uri, suite)
    if origin is not None:
        return origin == "Debian"
    signed_by = entry.get("signed-by")
    if signed_by:
        return all(os.path.realpath(k) in keyrings for k in signed_by)
    return (suite in {codename + s for s in SUITE_SUFFIXES}
            and set(entry.get("components", [])) <= DEBIAN_COMPONENTS)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: debian-source-entries.py CODENAME")
    codename = sys.argv[1]
    source_list, source_parts, lists = apt_config()
    keyrings = debian_keyrings()
    seen, out = set(), []
    for entry in read_entries(source_list, source_parts):
        if "deb" not in entry.get("types", []):
            continue
        for uri in entry.get("uris", []):
            if uri.startswith("cdrom:"):
                continue
            for suite in entry.get("suites", []):
                if not is_debian(entry, uri, suite, codename, lists, keyrings):
                    continue
                components = [] if suite.endswith("/") else entry.get("components", [])
                lines = ["Types: deb-src", "URIs: " + uri, "Suites: " + suite]
                if components:
                    lines.append("Components: " + " ".join(components))
                for key, name in CARRIED.items():
                    if key in entry:
                        value = entry[key]
                        if len(value) == 1 and "\n" in value[0]:
                            lines.append(name + ":" + value[0] if value[0].startswith("\n")
                                         else name + ": " + value[0])
                        else:
                            lines.append(name + ": " + " ".join(value))
                paragraph = "\n".join(lines)
                if paragraph not in seen:
                    seen.add(paragraph)
                    out.append(paragraph)
    if not out:
        sys.exit("debian-source-entries: no enabled entry of Debian's archive in apt's sources "
                 f"({source_list}, {source_parts})")
    print("\n\n".join(out))


if __name__ == "__main__":
    main()
