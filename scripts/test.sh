#!/usr/bin/env bash
# Fresh machine to full test run: installs what is missing, builds everything
# and runs every test, then builds the tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them once more.
# VMFV_SKIP_SANITIZERS=1 leaves out the second pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVMFV_TESTS=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

if [ "${VMFV_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMFV_SANITIZE=ON -DVMFV_TESTS=ON
  cmake --build build-sanitize -j "$jobs"
  (cd build-sanitize && ctest --output-on-failure -j "$jobs")
fi
