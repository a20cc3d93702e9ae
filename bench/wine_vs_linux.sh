#!/usr/bin/env bash
# The Windows build under Wine against the Linux build, in one run, on the
# shared harness's generated feeds (valid, and 1% of titles broken):
#
#   bench/wine_vs_linux.sh [SIZE_MB] [RUNS]     default 100 MB, 5 runs of each
#
# Needs build/vmfeedvalidator (scripts/example.sh) and
# build-windows/vmfeedvalidator.exe (scripts/build-windows.sh); the feeds come
# from ../shared/bench/run.sh SIZE_MB (made when missing). Runs alternate
# between the two builds so that a change in the machine's load falls on
# both; each prints wall time, CPU time (user + system) and peak resident
# memory (/usr/bin/time; under Wine that of the Windows program's process,
# with Wine's own libraries in it), the medians of RUNS runs, and the time
# Wine takes to start a program that does nothing (-version). Both builds
# must print the same report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mb=${1:-100}
runs=${2:-5}
shared=${SHARED:-$root/../shared/bench}
cache=${CACHE:-/tmp/feed-bench}
linux=$root/build/vmfeedvalidator
exe=$root/build-windows/vmfeedvalidator.exe
[ -x "$linux" ] && [ -f "$exe" ] || { echo "build $linux and $exe first" >&2; exit 1; }

generator=$(md5sum <"$shared/gen_feed.py" | cut -c1-8)
valid=$cache/feed-${mb}mb-$generator-valid.json
invalid=$cache/feed-${mb}mb-$generator-invalid.json
[ -s "$valid" ] && [ -s "$invalid" ] || PEERS=cat "$shared/run.sh" "$mb" >/dev/null
schema=$shared/feed.schema.json

wine=$(dpkg -L wine64 | grep '^/usr/lib/.*/wine64$')
wineserver=$(dpkg -L wine64 | grep '^/usr/lib/.*/wineserver64$')
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot.exe --init >/dev/null 2>&1
# One server for all runs, as a Windows machine has its system running.
"$wineserver" -p 60 2>/dev/null || true
"$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# timed NAME COMMAND...: one run; appends "wall cpu rss_kb" to $work/NAME.
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  read -r wall user system rss <"$work/t"
  echo "$wall $(awk "BEGIN{print $user + $system}") $rss" >>"$work/$name.times"
}
median() {  # median COLUMN FILE
  cut -d' ' -f"$1" "$2" | sort -n | awk '{v[NR]=$1} END{print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'
}

echo "feeds: $(basename "$valid") ($(stat -c %s "$valid") bytes), $(basename "$invalid") ($(stat -c %s "$invalid") bytes)"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start; $runs runs of each"
for kind in valid invalid; do
  feed=$cache/feed-${mb}mb-$generator-$kind.json
  for ((i = 0; i < runs; i++)); do
    timed "linux-$kind" "$linux" -feed "$feed" -schema "$schema"
    timed "wine-$kind" "$wine" "$exe" -feed "$feed" -schema "$schema"
  done
  cmp -s "$work/linux-$kind.out" "$work/wine-$kind.out" || { echo "the reports on $kind differ" >&2; exit 1; }
done
for ((i = 0; i < runs; i++)); do timed wine-start "$wine" "$exe" -version; done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo
echo "| build | valid feed median s | invalid feed median s | valid feed CPU s | peak RSS MB | x Linux (valid) | x Linux (invalid) |"
echo "|---|---:|---:|---:|---:|---:|---:|"
lv=$(median 1 "$work/linux-valid.times")
li=$(median 1 "$work/linux-invalid.times")
for build in linux wine; do
  v=$(median 1 "$work/$build-valid.times")
  iv=$(median 1 "$work/$build-invalid.times")
  cpu=$(median 2 "$work/$build-valid.times")
  rss=$(cat "$work/$build-valid.times" "$work/$build-invalid.times" | cut -d' ' -f3 | sort -n | tail -n 1)
  printf '| %s | %.3f | %.3f | %.3f | %d | %.2f | %.2f |\n' "$build" "$v" "$iv" "$cpu" $((rss / 1024)) \
    "$(awk "BEGIN{print $v / $lv}")" "$(awk "BEGIN{print $iv / $li}")"
done
printf 'Wine starting the .exe for -version: median %.3f s, peak RSS %d MB\n' "$(median 1 "$work/wine-start.times")" \
  $(($(cut -d' ' -f3 "$work/wine-start.times" | sort -n | tail -n 1) / 1024))
