#!/usr/bin/env bash
# Side-by-side timing of build/vmfeedvalidator and the peer validators, with
# the shared harness (feed generator, schema, peers). The harness folder is
# read-only, so it is copied to a scratch folder where its peers install.
#
#   bench/compare_peers.sh 100                 # 100 MB feeds, all peers
#   PEERS="cat simdjson ajv sourcemeta" bench/compare_peers.sh 100
#
# BENCH_DIR names the harness (default: ../shared/bench next to this
# repository); WORK the scratch folder (default: /tmp/vmfv-peers).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-$ROOT/../shared/bench}
WORK=${WORK:-/tmp/vmfv-peers}
MB=${1:?usage: bench/compare_peers.sh SIZE_MB}
BIN=$ROOT/build/vmfeedvalidator
[ -x "$BIN" ] || { echo "build the tool first: scripts/example.sh" >&2; exit 1; }
mkdir -p "$WORK"
if [ ! -f "$WORK/run.sh" ]; then
  cp -r "$BENCH_DIR"/. "$WORK"/
  chmod -R u+w "$WORK"
fi
(cd "$WORK/peers" && ./setup.sh)
cd "$WORK" && ./run.sh "$MB" "$BIN"
