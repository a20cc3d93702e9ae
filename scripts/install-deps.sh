#!/usr/bin/env bash
# Installs the Debian packages that one job needs, when they are missing.
# Idempotent; fetches nothing but Debian packages.
#
#   scripts/install-deps.sh build     the program alone
#   scripts/install-deps.sh test      the program and every Linux test
#   scripts/install-deps.sh bench     the program and the benchmarks
#   scripts/install-deps.sh windows   the cross build for Windows and Wine
#
# Several jobs may be named at once. Installing needs root, or sudo; without
# either the script names what is missing in one line and stops.
set -euo pipefail

build="cmake g++ make pkg-config ca-certificates libre2-dev libcurl4-openssl-dev libgmp-dev"
# The tests start loopback servers (python3, openssl), replay the JSON Schema
# Test Suite, and install the program as a user would: man -l reads the
# manual page, cpack -G DEB finds the package's dependencies with
# dpkg-shlibdeps, which needs file, and lintian checks the package. ccache
# keeps compiled objects from one test run's builds to the next
# (scripts/compiler-cache.sh; the builds work without it).
test="$build ccache libgtest-dev libgmock-dev python3 openssl json-schema-test-suite man-db groff-base dpkg-dev file lintian"
bench="$build libbenchmark-dev python3"
# Debian's source packages of the libraries are cross-built from source, so
# the build tools of each come too; RE2's Unicode tables are made from
# unicode-data.
windows="$build ccache g++-mingw-w64-x86-64-posix wine64 dpkg-dev unicode-data python3 python3-six perl m4 autoconf
         automake libtool ninja-build"

usage() { echo "usage: scripts/install-deps.sh build|test|bench|windows..." >&2; exit 2; }
[ $# -gt 0 ] || usage
wanted=""
for job in "$@"; do
  case $job in
    build) wanted="$wanted $build" ;;
    test) wanted="$wanted $test" ;;
    bench) wanted="$wanted $bench" ;;
    windows) wanted="$wanted $windows" ;;
    *) usage ;;
  esac
done

missing=""
for p in $(printf '%s\n' $wanted | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: missing Debian packages:$missing; run this as root, or install them: apt-get install$missing" >&2
  exit 1
fi
echo "installing:$missing"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
