#!/usr/bin/env bash
# Time, CPU and peak memory of whole runs by feed size: the figures behind
# "memory that does not grow with the feed" and "time per MB stays flat".
# Feeds come from the shared generator on demand and are kept in a cache
# folder (a 10 GB feed takes about 20 minutes to generate and 10 GB of disk);
# nothing here runs in CI.
#
#   bench/growth.sh 100 1000 10000      # sizes in MB
#
# Environment: CACHE (default /tmp/feed-bench), RUNS (default 3; runs over a
# minute are made once), OUTPUT=1 also times runs with -output (the copy is
# written to the cache folder and removed).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-$ROOT/../shared/bench}
CACHE=${CACHE:-/tmp/feed-bench}
RUNS=${RUNS:-3}
BIN=$ROOT/build/vmfeedvalidator
SCHEMA=$BENCH_DIR/feed.schema.json
[ -x "$BIN" ] || { echo "build the tool first: scripts/example.sh" >&2; exit 1; }
[ $# -gt 0 ] || { echo "usage: bench/growth.sh SIZE_MB..." >&2; exit 2; }
mkdir -p "$CACHE"

feed() {  # feed MB -> path of a valid generated feed of that size
  local f=$CACHE/growth-$1mb.json
  if [ ! -s "$f" ]; then
    echo "generating $f ..." >&2
    python3 "$BENCH_DIR/gen_feed.py" --mb "$1" -o "$f.tmp" >/dev/null 2>&1
    mv "$f.tmp" "$f"
    rm -f "$f.tmp.meta"
  fi
  echo "$f"
}

# run FEED [extra args] -> "wall cpu rss_kb" of the best (least wall) run
run() {
  local f=$1; shift
  local best="" wall cpu rss line i
  for ((i = 0; i < RUNS; i++)); do
    line=$(/usr/bin/time -f '%e %U %S %M' "$BIN" -feed "$f" -schema "$SCHEMA" "$@" 2>&1 >/dev/null | tail -1)
    read -r wall us sy rss <<< "$line"
    cpu=$(awk "BEGIN{print $us + $sy}")
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < ${best%% *})}"; then best="$wall $cpu $rss"; fi
    awk "BEGIN{exit !($wall > 60)}" && break
  done
  echo "$best"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo
echo "| feed | bytes | output | wall s | CPU s | ms per MB (wall) | ms per MB (CPU) | peak RSS MB |"
echo "|---|---:|---|---:|---:|---:|---:|---:|"
for mb in "$@"; do
  f=$(feed "$mb")
  bytes=$(stat -L -c %s "$f")
  modes="none"
  [ "${OUTPUT:-0}" = 1 ] && modes="none copy"
  for mode in $modes; do
    if [ "$mode" = copy ]; then
      read -r wall cpu rss <<< "$(run "$f" -output "$CACHE/growth-copy.json")"
      rm -f "$CACHE/growth-copy.json"
    else
      read -r wall cpu rss <<< "$(run "$f")"
    fi
    awk -v mb="$mb" -v b="$bytes" -v m="$mode" -v w="$wall" -v c="$cpu" -v r="$rss" \
      'BEGIN{printf "| %d MB | %d | %s | %.2f | %.2f | %.2f | %.2f | %d |\n", mb, b, m, w, c, 1000*w/(b/1e6), 1000*c/(b/1e6), r/1024}'
  done
done
echo
echo "Best of $RUNS runs (one when a run takes over a minute); load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
