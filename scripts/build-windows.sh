#!/usr/bin/env bash
# Builds build-windows/vmfeedvalidator.exe: one static 64-bit Windows program
# that needs no DLL beyond those of Windows itself.
#
# Installs what is missing (the MinGW-w64 cross compiler, Wine for running
# the result, the tools the libraries' builds need), fetches Debian's source
# packages of RE2, GMP, OpenSSL, curl and GoogleTest in exactly the versions
# that the Linux build links against, cross-builds them as static libraries,
# and then builds the program with cmake/windows-x86_64.cmake.
#
# The libraries are built once per machine, not per clone: each goes into a
# cache, ${XDG_CACHE_HOME:-~/.cache}/vmfeedvalidator/windows-x86_64/lib, in a
# folder of its own named after a fingerprint of its version, its recipe
# below, the toolchain file, the cross compiler and the folders of the
# libraries it is built against. A later build, from any clone, takes the
# folder as it is; a changed version or recipe makes a new folder for that
# library and those built against it, and leaves the others. A library is
# built in a temporary place and moved into its folder when it is complete,
# so that an interrupted or failed build leaves nothing that a later run
# would take; builds that need the cache take turns through a lock on it.
# Deleting a folder (or the whole cache) builds it again on the next run.
#
# Sources come through apt-get alone, from the Debian archive that the
# machine installs from (deb-src entries made from its own apt sources by
# scripts/debian-source-entries.py), with a private list and state directory
# in the cache; the machine's own apt sources are not touched.
#
# The program's own build stays in build-windows; a second run costs one
# incremental build of the program.
#   VMFV_WINDOWS_TARGETS="a b"  builds these targets instead of the program ("all":
#                               the program, the tests and the fuzz targets)
#   VMFV_JOBS=N                 parallel jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
jobs=${VMFV_JOBS:-2}
triple=x86_64-w64-mingw32
toolchain=$root/cmake/windows-x86_64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vmfeedvalidator/windows-x86_64
# Finished libraries, one folder each; staging folders of the builds under
# way; and the work area: the private apt state, the unpacked sources, and
# the build trees with their logs.
lib_dir=$cache/lib
tmp_dir=$cache/tmp
work=$cache/work

log() { printf '[build-windows] %s\n' "$*"; }
# logged LOG-FILE COMMAND...: runs the command with its output in the file,
# and shows the end of that file when it fails.
logged() {
  local file=$1
  shift
  "$@" >"$file" 2>&1 || { tail -n 40 "$file" >&2; log "failed: $*; see $file"; exit 1; }
}

# --- packages ---------------------------------------------------------------
# The Linux build's libraries come too: their versions are the ones built
# here from source.
scripts/install-deps.sh windows

# source package name and version of the package that a Linux -dev package
# was built from, e.g. "re2 20220601+dfsg-1"
source_of() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }

# --- the cache ----------------------------------------------------------------
mkdir -p "$lib_dir" "$tmp_dir" "$work"
exec {cache_lock}>"$cache/lock"
if ! flock -n "$cache_lock"; then
  log "waiting for another build that uses $cache"
  flock "$cache_lock"
fi
# Left by a build that was interrupted; no other build is running now.
rm -rf "${tmp_dir:?}"/*

# --- Debian source packages -------------------------------------------------
# fetch_source, shared with scripts/package-windows.sh, which takes the
# libraries' notices from the same sources.
. scripts/debian-sources.sh

# --- third-party libraries --------------------------------------------------
# A recipe build_NAME SOURCE-DIR configures and builds in $build for the
# install prefix $prefix (the library's folder in the cache), and installs
# into $stage (DESTDIR), so that the files land in $stage$prefix with every
# path in them already the final one. $deps is the list of the folders of the
# libraries it is built against (a CMake list), $log_dir the folder of its
# logs.

cmake_dep() {  # cmake_dep SOURCE-DIR CMAKE-ARGS...
  local src=$1
  shift
  logged "$log_dir/configure.log" cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVMFV_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  logged "$log_dir/build.log" cmake --build "$build" -j "$jobs"
  logged "$log_dir/install.log" env DESTDIR="$stage" cmake --install "$build"
}

# What the libraries are built with: a new cross compiler builds them again.
compilers=$(dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
  mingw-w64-x86-64-dev binutils-mingw-w64-x86-64)
declare -A dep_folder
libraries_built=""

# build_dep NAME LINUX-DEV-PACKAGE [LIBRARY...]: makes sure that the cache
# holds the library built from the source of the version of the Linux
# package, by the recipe build_NAME against the LIBRARIES named (built
# before), and records its folder in dep_folder[NAME]. The folder's name
# is a fingerprint of all that: the version asked for, the recipe (build_NAME
# and the helper it calls), the toolchain file, the cross compiler, and the
# folders of those libraries, so that a change in any of them builds it
# again, in a new folder.
build_dep() {
  local name=$1 devpkg=$2
  shift 2
  local source version
  read -r source version <<<"$(source_of "$devpkg")"
  local deps="" dep
  for dep in "$@"; do deps="${deps:+$deps;}${dep_folder[$dep]}"; done
  local fingerprint
  fingerprint=$({
    echo "$source $version"
    declare -f "build_$name" cmake_dep
    cat "$toolchain"
    echo "$compilers"
    echo "$deps"
  } | sha1sum | cut -c1-16)
  local prefix=$lib_dir/$name-$fingerprint
  dep_folder[$name]=$prefix
  if [ -d "$prefix" ]; then
    log "$name: $(head -n 1 "$prefix/built-from") (cached in $prefix)"
    return 0
  fi
  local fetched src built_version
  fetched=$(fetch_source "$source" "$version")
  read -r src built_version <<<"$fetched"
  log "building $source $built_version"
  local build=$work/build/$name stage
  stage=$(mktemp -d "$tmp_dir/$name.XXXXXX")
  rm -rf "$build"
  mkdir -p "$build"
  local log_dir=$build-logs
  rm -rf "$log_dir"
  mkdir -p "$log_dir"
  local started=$SECONDS
  "build_$name" "$src"
  local took=$((SECONDS - started))
  [ -d "$stage$prefix" ] || { log "$name: its install put nothing in $prefix"; exit 1; }
  cp -a "$log_dir" "$stage$prefix/logs"
  printf '%s %s, asked for %s, built in %s s on %s\n' "$source" "$built_version" "$version" "$took" \
    "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >"$stage$prefix/built-from"
  # The one step that makes the library visible, and it is atomic; its files
  # are on the disk before it.
  sync -f "$stage"
  mv -T "$stage$prefix" "$prefix"
  rm -rf "$stage" "$build" "$log_dir"
  libraries_built="$libraries_built $name"
  log "built $source $built_version in $took s into $prefix"
}

build_re2() {
  local dir=$1
  # Debian's source leaves out the generated tables; its build regenerates
  # them from the unicode-data package (debian/rules: REBUILD_TABLES=1).
  # Each is written whole or not at all: the source folder is kept.
  if [ ! -s "$dir/re2/perl_groups.cc" ]; then
    perl "$dir/re2/make_perl_groups.pl" >"$dir/re2/perl_groups.cc.tmp"
    mv "$dir/re2/perl_groups.cc.tmp" "$dir/re2/perl_groups.cc"
  fi
  local table
  for table in casefold groups; do
    if [ ! -s "$dir/re2/unicode_$table.cc" ]; then
      (cd "$dir/re2" && python3 make_unicode_$table.py) >"$dir/re2/unicode_$table.cc.tmp"
      mv "$dir/re2/unicode_$table.cc.tmp" "$dir/re2/unicode_$table.cc"
    fi
  done
  # The library alone: no tests, no benchmarks.
  cmake_dep "$dir" -DRE2_BUILD_TESTING=OFF
  # RE2's CMake install writes no pkg-config file; the program finds RE2
  # through one, as on Linux.
  mkdir -p "$stage$prefix/lib/pkgconfig"
  sed -e "s|@includedir@|$prefix/include|" -e "s|@libdir@|$prefix/lib|" \
    "$dir/re2.pc" >"$stage$prefix/lib/pkgconfig/re2.pc"
}
build_gmp() {
  local dir=$1
  # Debian's patches change configure.ac and Makefile.am; its build
  # regenerates the scripts (dh_autoreconf), and so does this one.
  if [ ! -f "$dir/.autoreconf-done" ]; then
    (cd "$dir" && logged "$log_dir/autoreconf.log" autoreconf -fi)
    touch "$dir/.autoreconf-done"
  fi
  # The C library alone (GMP's C++ classes are off unless asked for; its
  # tests, demos and tuning programs are built only by their own targets).
  # The generic x86-64 code, as Debian builds it for amd64 (--disable-fat).
  (cd "$build" && logged "$log_dir/configure.log" "$dir/configure" --build=x86_64-linux-gnu \
    --host=$triple --prefix="$prefix" --disable-shared --enable-static --disable-cxx CC=$triple-gcc-posix)
  logged "$log_dir/build.log" make -C "$build" -j "$jobs"
  logged "$log_dir/install.log" make -C "$build" install DESTDIR="$stage"
}

build_openssl() {
  local dir=$1
  # Only the libraries that libcurl's TLS needs, built into the program: no
  # shared libraries, no engines or loadable modules (nothing is ever loaded
  # from a DLL), no tests, and no configuration file read at start-up. Left
  # out too: what a TLS client never uses (DTLS, SRP, SRTP, CMS, CMP,
  # time stamps, certificate transparency, OCSP, NPN, compression) and the
  # algorithms that OpenSSL offers only through its legacy provider, which is
  # not built, or that TLS has no cipher suite for; the cipher suites that a
  # client offers stay those of the Linux build. The directory of OpenSSL's
  # own files is the one official Windows builds use, which only
  # administrators can write to; nothing of this program reads it.
  (cd "$build" && logged "$log_dir/configure.log" perl "$dir/Configure" mingw64 \
    --cross-compile-prefix=$triple- CC=gcc-posix --prefix="$prefix" --libdir=lib \
    "--openssldir=C:/Program Files/Common Files/SSL" no-shared no-module no-legacy no-engine no-dso \
    no-autoload-config no-tests no-ui-console \
    no-dtls no-srp no-srtp no-cms no-cmp no-ts no-ct no-ocsp no-nextprotoneg no-comp no-ssl-trace \
    no-rfc3779 no-gost no-md4 no-mdc2 no-rmd160 no-whirlpool no-idea no-seed no-rc2 no-bf no-cast \
    no-sm2 no-sm3 no-sm4 no-siphash no-siv no-ocb no-scrypt no-blake2)
  logged "$log_dir/build.log" make -C "$build" -j "$jobs" build_libs
  logged "$log_dir/install.log" make -C "$build" install_dev DESTDIR="$stage"
}

build_curl() {
  # HTTPS through OpenSSL, as on Linux; on Windows it checks certificates
  # against the Windows certificate store (the program asks for that with
  # CURLSSLOPT_NATIVE_CA). No configuration file of OpenSSL's is read. Only
  # HTTP and HTTPS are built in, and none of the features that work only
  # when a transfer asks for them and the program never does (cookies,
  # alt-svc, HSTS, MIME posts, .netrc, DNS over HTTPS); no curl tool, tests
  # or manual.
  cmake_dep "$1" -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DOPENSSL_ROOT_DIR="$deps" \
    -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON -DHTTP_ONLY=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_MIME=ON \
    -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_DOH=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF
}

build_googletest() {
  # GoogleTest and its main(); the tests use no GoogleMock.
  cmake_dep "$1" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF
}

started=$SECONDS
build_dep re2 libre2-dev
build_dep gmp libgmp-dev
build_dep openssl libssl-dev
build_dep curl libcurl4-openssl-dev openssl
build_dep googletest libgtest-dev
log "libraries ready in $((SECONDS - started)) s; built:${libraries_built:- none}"
# The program's build only reads the folders, which no build changes.
exec {cache_lock}>&-
# What the script built before the cache (build-windows/deps) is not used.
rm -rf "$out/deps"

# --- the program --------------------------------------------------------------
started=$SECONDS
deps="${dep_folder[re2]};${dep_folder[gmp]};${dep_folder[openssl]};${dep_folder[curl]};${dep_folder[googletest]}"
# Through ccache when it is installed, as the Linux builds.
. scripts/compiler-cache.sh
# A build configured against other folders is configured again from scratch:
# the paths that CMake found are kept in its cache.
if [ ! -f "$out/CMakeCache.txt" ] || [ "$(cat "$out/libraries.txt" 2>/dev/null)" != "$deps" ]; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
  mkdir -p "$out"
  logged "$out/configure.log" cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVMFV_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release "${compiler_launcher[@]}"
  printf '%s\n' "$deps" >"$out/libraries.txt"
else
  logged "$out/configure.log" cmake -S . -B "$out" "${compiler_launcher[@]}"
fi
targets=${VMFV_WINDOWS_TARGETS:-vmfeedvalidator}
# shellcheck disable=SC2086
cmake --build "$out" -j "$jobs" --target $targets
log "built $targets in $((SECONDS - started)) s"

if [[ " $targets " == *" vmfeedvalidator "* || " $targets " == *" all "* ]]; then
  exe=$out/vmfeedvalidator.exe
  # Every DLL it imports must come with Windows; user32.dll and crypt32.dll
  # are imported when first called (CMakeLists.txt), not as it starts.
  dlls=$($triple-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
  log "$exe imports: $dlls"
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | advapi32.dll | shell32.dll | ws2_32.dll | \
      secur32.dll | bcrypt.dll | msvcrt.dll | ntdll.dll | winmm.dll) ;;
      *) echo "unexpected DLL dependency: $dll" >&2; exit 1 ;;
    esac
  done
fi
