#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Idempotent; fetches nothing but Debian packages. The last line serves the
# install test: man -l reads the manual page, and cpack -G DEB finds the
# package's dependencies with dpkg-shlibdeps, which needs file.
set -euo pipefail
PKGS="cmake g++ make pkg-config git ca-certificates python3 openssl
      libre2-dev libcurl4-openssl-dev libgmp-dev
      libgtest-dev libgmock-dev libbenchmark-dev json-schema-test-suite
      man-db groff-base dpkg-dev file"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
