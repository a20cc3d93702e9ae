#!/usr/bin/env bash
# Fresh machine to first run: installs what is missing, builds the tool and
# runs it on the bundled examples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVMFV_TESTS=OFF >/dev/null
cmake --build build --target vmfeedvalidator -j "$(nproc)"
set -x
build/vmfeedvalidator -feed examples/feed.json -schema examples/feed.schema.json -output build/examples/feed.formatted.json
build/vmfeedvalidator -feed examples/feed-with-faults.json -schema examples/feed.schema.json
