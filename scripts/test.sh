#!/usr/bin/env bash
# Fresh machine to full test run: installs what is missing, builds everything
# and runs every test, then builds the tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them once more, and last builds the
# Windows executable and its tests and runs them under Wine
# (scripts/test-windows.sh).
# VMFV_SKIP_SANITIZERS=1 leaves out the second pass, VMFV_SKIP_WINDOWS=1 the
# third.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each phase's time as it ends, and all of them with the total at the end.
phase_started=$SECONDS
phase_times=()
phase_done() {
  phase_times+=("[test] $1 took $((SECONDS - phase_started)) s")
  echo "${phase_times[-1]}"
  phase_started=$SECONDS
}

scripts/install-deps.sh test
phase_done "installing packages"

# Compiled objects are kept by ccache, when it is installed, for the next run
# of any of the three builds, from this clone or from another one anywhere on
# the machine (scripts/compiler-cache.sh).
. scripts/compiler-cache.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVMFV_TESTS=ON "${compiler_launcher[@]}"
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
phase_done "Linux build and tests"

if [ "${VMFV_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMFV_SANITIZE=ON -DVMFV_TESTS=ON \
    "${compiler_launcher[@]}"
  cmake --build build-sanitize -j "$jobs"
  (cd build-sanitize && ctest --output-on-failure -j "$jobs")
  phase_done "sanitizer build and tests"
fi

if [ "${VMFV_SKIP_WINDOWS:-0}" != 1 ]; then
  VMFV_JOBS=$jobs scripts/test-windows.sh
  phase_done "Windows build and tests under Wine"
fi

printf '%s\n' "${phase_times[@]}"
echo "[test] total $SECONDS s"
