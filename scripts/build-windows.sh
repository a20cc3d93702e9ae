#!/usr/bin/env bash
# Builds build-windows/vmfeedvalidator.exe: one static 64-bit Windows program
# that needs no DLL beyond those of Windows itself.
#
# Installs what is missing (the MinGW-w64 cross compiler, Wine for running
# the result, the tools the libraries' builds need), fetches Debian's source
# packages of RE2, GMP, curl and GoogleTest in exactly the versions that the
# Linux build links against, cross-builds them as static libraries into
# build-windows/deps/prefix, and then builds the program with
# cmake/windows-x86_64.cmake. Sources come through apt-get alone, with a
# private list of deb-src lines and a private state directory under
# build-windows/deps/apt; the machine's own apt sources are not touched.
#
# Idempotent: a library whose install stamp exists is not built again, so a
# second run costs one incremental build of the program.
#   VMFV_WINDOWS_TARGETS="a b"  builds these targets instead of the program ("all":
#                               the program, the tests and the fuzz targets)
#   VMFV_JOBS=N                 parallel jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
prefix=$deps/prefix
jobs=${VMFV_JOBS:-2}
triple=x86_64-w64-mingw32
toolchain=$root/cmake/windows-x86_64.cmake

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

# --- Debian source packages -------------------------------------------------
apt_dir=$deps/apt
src_dir=$deps/src
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$src_dir" "$deps/stamps"
. /etc/os-release
cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $VERSION_CODENAME-security main
EOF
apt_private() {
  apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State="$apt_dir/state" -o Dir::Cache="$apt_dir/cache" \
    -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User="$(id -un)" "$@"
}

apt_cache_private() {
  apt-cache -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State="$apt_dir/state" -o Dir::Cache="$apt_dir/cache" \
    -o Dir::State::status=/var/lib/dpkg/status "$@"
}
# Once per run of this script (fetch_source runs in a subshell).
apt_update_once() {
  if [ ! -f "$apt_dir/updated.$$" ]; then
    rm -f "$apt_dir"/updated.*
    apt_private update -qq >&2
    touch "$apt_dir/updated.$$"
  fi
}

# upstream_of VERSION: "2:6.2.1+dfsg1-1.1" -> "6.2.1+dfsg1"
upstream_of() {
  local upstream=${1#*:}
  echo "${upstream%-*}"
}

# fetch_source SOURCE-PACKAGE VERSION: unpacks the source (Debian's patches
# applied) under build-windows/deps/src and prints "DIRECTORY VERSION". The
# version is the one asked for when Debian still publishes it. A security
# update replaces the previous version in the archive, so a machine that has
# not upgraded yet may have a version whose source is gone; then the newest
# published version of the same upstream series (same first two numbers)
# that can be fetched is taken instead, and the log says so.
fetch_source() {
  local name=$1 version=$2
  local candidates=$version
  local series
  series=$(upstream_of "$version" | sed -E 's/^([0-9]+\.[0-9]+)\..*/\1/')
  local dir=$src_dir/$name-$(upstream_of "$version") try
  if [ -f "$dir/.fetched-$version" ]; then
    echo "$dir $version"
    return 0
  fi
  apt_update_once
  # Published versions of the same series, newest first, after the one asked for.
  candidates="$version $(apt_cache_private showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' |
    while read -r v; do [[ "$(upstream_of "$v")" == "$series".* ]] && echo "$v"; done |
    sort -V -r | grep -v -x -F "$version" | tr '\n' ' ')"
  for try in $candidates; do
    dir=$src_dir/$name-$(upstream_of "$try")
    if [ -f "$dir/.fetched-$try" ]; then
      echo "$dir $try"
      return 0
    fi
    rm -rf "$dir"
    if (cd "$src_dir" && apt_private source -qq "$name=$try" >&2) 2>/dev/null && [ -d "$dir" ]; then
      touch "$dir/.fetched-$try"
      [ "$try" = "$version" ] ||
        log "$name $version is no longer published; using $try, the newest of its series that could be fetched" >&2
      echo "$dir $try"
      return 0
    fi
  done
  log "could not fetch the source of $name $version (tried: $candidates)" >&2
  return 1
}

# --- third-party libraries --------------------------------------------------
cmake_dep() {  # cmake_dep NAME SOURCE-DIR CMAKE-ARGS...
  local name=$1 src=$2
  shift 2
  local build=$deps/build/$name
  rm -rf "$build"
  logged "$build.configure.log" cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVMFV_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  logged "$build.build.log" cmake --build "$build" -j "$jobs"
  logged "$build.install.log" cmake --install "$build"
}

# build_dep NAME LINUX-DEV-PACKAGE [LIBRARY...]: builds the library once per
# version and recipe. The stamp records the version asked for and a
# fingerprint of what the build depends on: the recipe (build_NAME and the
# helpers it calls), the toolchain file, and the stamps of the libraries
# named after the package (which the library is built against), so that a
# changed recipe or a rebuilt dependency builds it again.
build_dep() {
  local name=$1 devpkg=$2
  shift 2
  local source version
  read -r source version <<<"$(source_of "$devpkg")"
  local fingerprint dep
  fingerprint=$({
    declare -f "build_$name" cmake_dep
    cat "$toolchain"
    for dep in "$@"; do cat "$deps/stamps/$dep"; done
  } | sha1sum | cut -c1-16)
  local stamp=$deps/stamps/$name
  if [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$version $fingerprint" ]; then
    return 0
  fi
  local fetched dir built_version
  fetched=$(fetch_source "$source" "$version")
  read -r dir built_version <<<"$fetched"
  log "building $source $built_version"
  mkdir -p "$deps/build"
  local started=$SECONDS
  "build_$name" "$dir"
  log "built $source $built_version in $((SECONDS - started)) s"
  printf '%s %s\nbuilt from %s %s\n' "$version" "$fingerprint" "$source" "$built_version" >"$stamp"
}

build_re2() {
  local dir=$1
  # Debian's source leaves out the generated tables; its build regenerates
  # them from the unicode-data package (debian/rules: REBUILD_TABLES=1).
  [ -s "$dir/re2/perl_groups.cc" ] || perl "$dir/re2/make_perl_groups.pl" >"$dir/re2/perl_groups.cc"
  local table
  for table in casefold groups; do
    if [ ! -s "$dir/re2/unicode_$table.cc" ]; then
      (cd "$dir/re2" && python3 make_unicode_$table.py) >"$dir/re2/unicode_$table.cc.tmp"
      mv "$dir/re2/unicode_$table.cc.tmp" "$dir/re2/unicode_$table.cc"
    fi
  done
  cmake_dep re2 "$dir" -DRE2_BUILD_TESTING=OFF
  # RE2's CMake install writes no pkg-config file; the program finds RE2
  # through one, as on Linux.
  mkdir -p "$prefix/lib/pkgconfig"
  sed -e "s|@includedir@|$prefix/include|" -e "s|@libdir@|$prefix/lib|" \
    "$dir/re2.pc" >"$prefix/lib/pkgconfig/re2.pc"
}

build_gmp() {
  local dir=$1 build=$deps/build/gmp
  # Debian's patches change configure.ac and Makefile.am; its build
  # regenerates the scripts (dh_autoreconf), and so does this one.
  if [ ! -f "$dir/.autoreconf-done" ]; then
    (cd "$dir" && logged "$build.autoreconf.log" autoreconf -fi)
    touch "$dir/.autoreconf-done"
  fi
  rm -rf "$build"
  mkdir -p "$build"
  # The generic x86-64 code, as Debian builds it for amd64 (--disable-fat).
  (cd "$build" && logged "$build.configure.log" "$dir/configure" --build=x86_64-linux-gnu \
    --host=$triple --prefix="$prefix" --disable-shared --enable-static CC=$triple-gcc-posix)
  logged "$build.build.log" make -C "$build" -j "$jobs"
  logged "$build.install.log" make -C "$build" install
}

build_openssl() {
  local dir=$1 build=$deps/build/openssl
  rm -rf "$build"
  mkdir -p "$build"
  # Only the libraries that libcurl's TLS needs, built into the program: no
  # shared libraries, no engines or loadable modules (nothing is ever loaded
  # from a DLL), and no configuration file read at start-up. The directory
  # of OpenSSL's own files is the one official Windows builds use, which
  # only administrators can write to; nothing of this program reads it.
  (cd "$build" && logged "$build.configure.log" perl "$dir/Configure" mingw64 \
    --cross-compile-prefix=$triple- CC=gcc-posix --prefix="$prefix" --libdir=lib \
    "--openssldir=C:/Program Files/Common Files/SSL" no-shared no-module no-legacy no-engine no-dso \
    no-autoload-config no-tests no-ui-console)
  logged "$build.build.log" make -C "$build" -j "$jobs" build_libs
  logged "$build.install.log" make -C "$build" install_dev
}

build_curl() {
  # HTTPS through OpenSSL, as on Linux; on Windows it checks certificates
  # against the Windows certificate store (the program asks for that with
  # CURLSSLOPT_NATIVE_CA). No configuration file of OpenSSL's is read. Only
  # HTTP and HTTPS are built in.
  cmake_dep curl "$1" -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DOPENSSL_ROOT_DIR="$prefix" \
    -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON -DHTTP_ONLY=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF
}

build_googletest() {
  cmake_dep googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

started=$SECONDS
build_dep re2 libre2-dev
build_dep gmp libgmp-dev
build_dep openssl libssl-dev
build_dep curl libcurl4-openssl-dev openssl
build_dep googletest libgtest-dev
log "libraries ready in $((SECONDS - started)) s"

# --- the program --------------------------------------------------------------
started=$SECONDS
if [ ! -f "$out/CMakeCache.txt" ]; then
  mkdir -p "$out"
  logged "$out/configure.log" cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVMFV_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release
fi
targets=${VMFV_WINDOWS_TARGETS:-vmfeedvalidator}
# shellcheck disable=SC2086
cmake --build "$out" -j "$jobs" --target $targets
log "built $targets in $((SECONDS - started)) s"

if [[ " $targets " == *" vmfeedvalidator "* || " $targets " == *" all "* ]]; then
  exe=$out/vmfeedvalidator.exe
  # Every DLL it imports must come with Windows.
  dlls=$($triple-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
  log "$exe imports: $dlls"
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | advapi32.dll | user32.dll | shell32.dll | ws2_32.dll | crypt32.dll | \
      secur32.dll | bcrypt.dll | msvcrt.dll | ntdll.dll | winmm.dll) ;;
      *) echo "unexpected DLL dependency: $dll" >&2; exit 1 ;;
    esac
  done
fi
