#!/usr/bin/env bash
# Makes build-windows/vmfeedvalidator-VERSION-windows-x86_64.zip, the release
# for Windows users, from the program that scripts/build-windows.sh builds
# (which runs first: a no-op when the program is up to date). The zip holds
# one folder, vmfeedvalidator-VERSION-windows-x86_64, with
#
#   vmfeedvalidator.exe  the program, without its symbol table
#   README.txt           for Windows users (docs/windows/README.txt)
#   NOTICES.txt          each library linked into the program, its version
#                        and licence, and what that licence asks of a
#                        statically linked program
#                        (docs/windows/NOTICES.txt.in)
#   licenses/            their licence texts and copyright notices: from the
#                        Debian source packages the libraries were built from
#                        (the versions in the build's cache), and from the
#                        MinGW-w64 and GCC packages of the cross compiler
#   relink/              what GMP's licence (LGPL 3) asks of a statically
#                        linked program: the rest of the program as one
#                        object file, the command that links it with a GMP
#                        of the user's choice (relink.sh, RELINK.txt), and
#                        Debian's source package of the GMP built in
#
# Every text file a Windows user reads has CR LF line ends; relink.sh keeps
# LF. The entries carry the time of the last commit (SOURCE_DATE_EPOCH when
# set), so that the same build packs into the same zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
triple=x86_64-w64-mingw32
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vmfeedvalidator/windows-x86_64
work=$cache/work

log() { printf '[package-windows] %s\n' "$*"; }
fail() { log "$*" >&2; exit 1; }

scripts/build-windows.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
schema_host=$(sed -n 's/^VMFV_SCHEMA_HOST:STRING=//p' "$out/CMakeCache.txt")
[ -n "$version" ] && [ -n "$schema_host" ] || fail "no version or schema host in $out/CMakeCache.txt"
name=vmfeedvalidator-$version-windows-x86_64
zip=$out/$name.zip
stage=$out/package/$name
rm -rf "$out/package" "$zip"
mkdir -p "$stage/licenses" "$stage/relink/gmp-source"

# to_crlf FROM TO: the text with CR LF line ends.
to_crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"; }
# fill TEMPLATE: the template with each @NAME@ replaced by the value of the
# shell variable fill_NAME, on standard output.
shopt -u patsub_replacement 2>/dev/null || true  # "&" in a value stays "&"
fill() {
  local text var
  text=$(cat "$1")
  for var in ${!fill_*}; do text=${text//@${var#fill_}@/${!var}}; done
  [[ "$text" != *@[A-Z_]*@* ]] || fail "$1: a placeholder was left unfilled"
  printf '%s\n' "$text"
}

# --- the libraries' sources -------------------------------------------------
# The folders the program was built against, and in each the source package
# and version it was built from ("curl 7.88.1-10+deb12u15, asked for ...").
IFS=';' read -r -a folders <"$out/libraries.txt"
folder_of() {
  local f
  for f in "${folders[@]}"; do
    if [[ "$(basename "$f")" =~ ^$1-[0-9a-f]+$ ]]; then echo "$f"; return 0; fi
  done
  fail "no $1 among the libraries of $out/libraries.txt"
}
declare -A source_dir source_version
mkdir -p "$work"
exec {cache_lock}>"$cache/lock"
flock "$cache_lock"
. scripts/debian-sources.sh
for lib in re2 gmp openssl curl; do
  read -r package built _ <"$(folder_of $lib)/built-from"
  built=${built%,}
  fetched=$(fetch_source "$package" "$built") || fail "could not fetch the source of $package $built"
  read -r source_dir[$lib] _ <<<"$fetched"
  source_version[$lib]=$built
done
exec {cache_lock}>&-

# --- notices ----------------------------------------------------------------
# notice LIBRARY FILE [NAME]: FILE into licenses/LIBRARY/NAME (its own name
# with .txt by default), with CR LF line ends.
notice() {
  local dir=$stage/licenses/$1 base
  base=$(basename "$2")
  mkdir -p "$dir"
  [ -f "$2" ] || fail "missing notice file $2"
  to_crlf "$2" "$dir/${3:-${base%.txt}.txt}"
}
notice re2 "${source_dir[re2]}/LICENSE"
notice re2 "${source_dir[re2]}/debian/copyright" copyright.txt
for file in COPYING.LESSERv3 COPYINGv3 COPYINGv2; do notice gmp "${source_dir[gmp]}/$file"; done
notice gmp "${source_dir[gmp]}/debian/copyright" copyright.txt
notice openssl "${source_dir[openssl]}/LICENSE.txt"
notice openssl "${source_dir[openssl]}/debian/copyright" copyright.txt
# NOTICES.txt says that OpenSSL has no NOTICE file, whose notices the
# Apache licence would ask to pass on.
for file in "${source_dir[openssl]}"/NOTICE*; do
  [ ! -e "$file" ] || fail "OpenSSL now has $file: docs/windows/NOTICES.txt.in must pass it on"
done
notice curl "${source_dir[curl]}/COPYING"
notice curl "${source_dir[curl]}/debian/copyright" copyright.txt
# The run-time parts of the cross compiler: the MinGW-w64 start-up code, C
# run-time additions and winpthreads (package mingw-w64-x86-64-dev), and
# GCC's libstdc++ and libgcc (packages g++- and gcc-mingw-w64-x86-64-posix,
# whose notices are gcc-mingw-w64-base's).
notice mingw-w64 /usr/share/doc/mingw-w64-x86-64-dev/copyright copyright.txt
notice gcc /usr/share/doc/gcc-mingw-w64-base/copyright copyright.txt
notice gcc /usr/share/common-licenses/GPL-3 GPL-3.txt

# --- GMP's relink kit ---------------------------------------------------------
# The program's link command, as the build ran it: its objects and static
# libraries (GMP's aside) become one relocatable object, and the rest of the
# command links that with a GMP of the user's choice.
link_command=$(ninja -C "$out" -t commands vmfeedvalidator.exe | tail -n 1)
python3 - "$link_command" "$stage/relink" <<'EOF'
import os
import shlex
import sys

command, kit = sys.argv[1], sys.argv[2]
words = shlex.split(command)
# ": && COMPILER ARGUMENTS... && :"
while words and words[0] in (":", "&&"):
    words.pop(0)
while words and words[-1] in (":", "&&"):
    words.pop()
compiler, arguments = words[0], words[1:]
inputs, flags, libraries = [], [], []
i = 0
while i < len(arguments):
    a = arguments[i]
    i += 1
    if a == "-o":
        i += 1
    elif a.startswith("-Wl,--out-implib,") or a.startswith("-Wl,--major-image-version,"):
        pass  # no import library wanted; the image version is the default
    elif a.startswith(("-O", "-D")):
        pass  # compiler options: nothing is compiled
    elif a in ("-static", "-static-libgcc", "-static-libstdc++", "-pthread"):
        flags.append(a)
    elif a.startswith("-l"):
        libraries.append(a)
    elif a.endswith((".obj", ".a")):
        if os.path.basename(a) == "libgmp.a":
            libraries.insert(0, '"$gmp"')
        else:
            inputs.append(a)
    else:
        sys.exit("package-windows: unexpected argument in the link command: " + a)
if '"$gmp"' not in libraries:
    sys.exit("package-windows: the link command names no libgmp.a")
with open(os.path.join(kit, "inputs.list"), "w") as f:
    f.write("\n".join(inputs) + "\n")
with open(os.path.join(kit, "relink.sh"), "w") as f:
    f.write("""#!/bin/sh
# Links vmfeedvalidator.o, beside this script, with a GMP into
# vmfeedvalidator.exe in the current folder (see RELINK.txt):
#   sh relink.sh path/to/libgmp.a
# COMPILER names the MinGW-w64 C++ compiler, if not x86_64-w64-mingw32-g++-posix.
set -e
if [ $# -ne 1 ]; then
  echo "usage: sh relink.sh path/to/libgmp.a" >&2
  exit 2
fi
gmp=$1
here=$(dirname "$0")
set -x
"${COMPILER:-x86_64-w64-mingw32-g++-posix}" %s "$here/vmfeedvalidator.o" %s -o vmfeedvalidator.exe
""" % (" ".join(flags), " ".join(libraries)))
EOF
mapfile -t inputs <"$stage/relink/inputs.list"
rm "$stage/relink/inputs.list"
(cd "$out" && "$triple-ld" -r -o "$stage/relink/vmfeedvalidator.o" "${inputs[@]}")
chmod +x "$stage/relink/relink.sh"

# Debian's source package of the GMP built in: the .dsc and the files it
# lists, as the archive publishes them.
gmp_dsc=$work/src/gmp_${source_version[gmp]#*:}.dsc
[ -f "$gmp_dsc" ] || fail "no $gmp_dsc: the source of the GMP built in is no longer to be had"
gmp_files=("$(basename "$gmp_dsc")")
while read -r _ _ file; do gmp_files+=("$file"); done < <(sed -n '/^Files:/,/^[^ ]/{/^ /p}' "$gmp_dsc")
for file in "${gmp_files[@]}"; do cp "$work/src/$file" "$stage/relink/gmp-source/"; done

# --- texts --------------------------------------------------------------------
gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
fill_VERSION=$version
fill_SCHEMA_LOCATION="https://$schema_host/docs/static/feed.schema.json"
fill_RE2_VERSION="(Debian source package re2 ${source_version[re2]})"
fill_GMP_VERSION="(Debian source package gmp ${source_version[gmp]})"
fill_OPENSSL_VERSION="(Debian source package openssl ${source_version[openssl]})"
fill_CURL_VERSION="(Debian source package curl ${source_version[curl]})"
fill_MINGW_VERSION="(Debian package mingw-w64-x86-64-dev $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev))"
fill_GCC_VERSION="(Debian package g++-mingw-w64-x86-64-posix $gcc_version)"
fill_GMP_SOURCE_FILES="${gmp_files[*]}"
fill_GMP_DSC=$(basename "$gmp_dsc")
fill_LINK_COMMAND=$(sed -n 's/^"\${COMPILER:-\([^}]*\)}"/\1/p' "$stage/relink/relink.sh" |
  sed -e 's|"\$here/vmfeedvalidator.o"|vmfeedvalidator.o|' -e 's|"\$gmp"|path/to/libgmp.a|')
[ -n "$fill_LINK_COMMAND" ] || fail "no link command in relink.sh"
fill docs/windows/README.txt >"$stage/README.txt.lf"
fill docs/windows/NOTICES.txt.in >"$stage/NOTICES.txt.lf"
fill docs/windows/RELINK.txt.in >"$stage/relink/RELINK.txt.lf"
for text in "$stage/README.txt" "$stage/NOTICES.txt" "$stage/relink/RELINK.txt"; do
  to_crlf "$text.lf" "$text"
  rm "$text.lf"
done

"$triple-strip" -o "$stage/vmfeedvalidator.exe" "$out/vmfeedvalidator.exe"

# --- the zip ------------------------------------------------------------------
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
python3 - "$out/package" "$name" "$zip" "$stamp" <<'EOF'
import os
import sys
import time
import zipfile

base, name, target, stamp = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
when = time.gmtime(max(stamp, 315532800))[:6]  # a zip cannot say before 1980
paths = []
for folder, dirs, files in os.walk(os.path.join(base, name)):
    dirs.sort()
    paths += [os.path.join(folder, f) for f in sorted(files)]
with zipfile.ZipFile(target + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for path in paths:
        entry = zipfile.ZipInfo(os.path.relpath(path, base).replace(os.sep, "/"), when)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = (0o755 if os.access(path, os.X_OK) else 0o644) << 16
        with open(path, "rb") as f:
            z.writestr(entry, f.read())
os.replace(target + ".tmp", target)
EOF
log "$zip: $(du -k "$zip" | cut -f1) KiB"
