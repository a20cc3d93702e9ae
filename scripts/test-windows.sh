#!/usr/bin/env bash
# Builds the Windows executable and every test program for Windows (through
# scripts/build-windows.sh) and runs them under Wine: the unit tests, the
# end-to-end, golden and hostile runs of the .exe, the loopback HTTP tests,
# the JSON Schema Test Suite with its remotes, the fuzz corpora, a
# comparison of the .exe's output with the Linux build's, the .exe on a
# console (a pseudo-terminal, which Wine makes a console window of), and the
# release zip (scripts/package-windows.sh) unpacked in a fresh Wine prefix.
#
# Wine runs in a prefix of its own, build-windows/wine, with one persistent
# wineserver for the whole run, so that each program start is cheap; it is
# ended, with the prefix's service processes, when the run ends.
#
# The tests start Linux programs too (python3 servers, openssl, ln): Wine
# cannot give a Windows program pipes to a Linux one, so this script starts
# tests/windows/host_broker.py, which starts them on the tests' behalf; the
# tests find it through VMFV_TEST_HOST_BROKER.
#
# Prints each program's counts, then the tests that skipped themselves with
# their reasons; the last line counts the test cases and checks:
# "N passed, N failed, N skipped".
#   VMFV_JOBS=N  parallel jobs for the builds (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
jobs=${VMFV_JOBS:-2}

# The host side of the tests (servers, openssl, the test suite's files).
scripts/install-deps.sh test
started=$SECONDS
VMFV_WINDOWS_TARGETS=all scripts/build-windows.sh
built=$((SECONDS - started))

# The Linux build of the program, for the comparison of outputs.
. scripts/compiler-cache.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${compiler_launcher[@]}" >/dev/null
fi
cmake --build build --target vmfeedvalidator -j "$jobs" >/dev/null

# --- Wine -------------------------------------------------------------------
wine=$(dpkg -L wine64 | grep '^/usr/lib/.*/wine64$')
wineserver=$(dpkg -L wine64 | grep '^/usr/lib/.*/wineserver64$')
export WINEPREFIX=$out/wine WINEDEBUG=-all LANG=C.UTF-8
# No .NET or HTML engine: nothing here needs them, and Wine would offer to
# download them when it sets up the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "[test-windows] setting up the Wine prefix $WINEPREFIX"
  "$wine" wineboot.exe --init >/dev/null 2>&1 || true
  "$wineserver" -w
fi
"$wineserver" -p 30 2>/dev/null || true  # already running: fine
# The first program started in the prefix starts its services too, and they
# keep the standard streams they were given for as long as they run: start
# them here, on none of ours, so that no later run's output stays open.
"$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

# --- the host broker ----------------------------------------------------------
token=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
# The host programs' standard error (openssl's chatter, the servers' logs)
# goes to a file of its own.
coproc BROKER {
  VMFV_TEST_HOST_BROKER_TOKEN=$token exec python3 tests/windows/host_broker.py 2>"$out/host_programs.log"
}
broker_pid=$BROKER_PID
read -r broker_port <&"${BROKER[0]}"
export VMFV_TEST_HOST_BROKER=$broker_port:$token

# Wine's own services keep a server alive: end this prefix's server and the
# programs it runs (nothing but ours), and the broker, when the tests are done.
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "$broker_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Tests left out under Wine, by program, and why; each runs in the Linux
# passes. Starting a thread took Wine 15-20 ms on a busy 2-core machine
# (Linux, beside it: 0.1-0.5 ms), and this test starts one for each of its
# many thousand splits, which alone took 220 s of a 700 s run; what it checks (that every split point gives the same report)
# does not depend on the system, and the Windows thread it uses runs in the
# other CheckInHalves tests here.
declare -A left_out=([feedcheck_test]=CheckInHalves.SameReportAtEverySplit)
left_out_reason="a thread per split; Wine starts threads 30-100 times slower than Linux"

passed=0
failed=0
skipped=0
failures=""
skip_log=$out/skipped.log
: >"$skip_log"
started=$SECONDS

# run_gtest NAME EXE: runs a GoogleTest program, adds its counts, and notes
# its skipped tests with the reason each gave.
run_gtest() {
  local name=$1 exe=$2 log=${2%.exe}.wine.log status=0
  local t0=$SECONDS filter=()
  if [ -n "${left_out[$name]:-}" ]; then
    filter=("--gtest_filter=-${left_out[$name]}")
    echo "  $name ${left_out[$name]}: not run ($left_out_reason)" >>"$skip_log"
  fi
  (cd "$root" && timeout 1200 "$wine" "$exe" --gtest_color=no "${filter[@]}") </dev/null >"$log" 2>&1 || status=$?
  local ok bad skip
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" | tail -n 1)
  skip=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" | tail -n 1)
  ok=${ok:-0}
  bad=${bad:-0}
  skip=${skip:-0}
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi  # ended before its summary
  passed=$((passed + ok))
  failed=$((failed + bad))
  skipped=$((skipped + skip))
  echo "[test-windows] $name: $ok passed, $bad failed, $skip skipped ($((SECONDS - t0)) s)"
  if [ "$bad" -ne 0 ]; then
    failures="$failures $name"
    grep -A 8 -E ': Failure$' "$log" | head -n 60 || true
    grep -E '^\[  FAILED  \]' "$log" || true
  fi
  # A skipped test's reason is the line after "FILE:LINE: Skipped".
  awk -v program="$name" '
    { sub(/\r$/, "") }  # a Windows program writes its lines with CR LF
    /^\[ RUN      \] / { test = $4; reason = ""; take = 0; next }
    /^\[  SKIPPED \] / && test != "" { printf "  %s %s: %s\n", program, test, reason; test = ""; next }
    /^\[       OK \] |^\[  FAILED  \] / { test = ""; next }
    take { reason = $0; take = 0; next }
    test != "" && /: Skipped$/ { take = 1 }
  ' "$log" >>"$skip_log"
}

# The test programs of this tree, as its CMake build lists them (a program
# that an older build left in the folder is not run); fuzz targets replay
# their corpus.
programs=$out/test_programs.txt
[ -s "$programs" ] || { echo "[test-windows] $programs is missing or empty" >&2; exit 1; }
while IFS=$'\t' read -r kind name exe corpus; do
  [ -n "$kind" ] || continue
  if [ ! -f "$exe" ]; then
    failed=$((failed + 1))
    failures="$failures $name"
    echo "[test-windows] $name: $exe was not built"
    continue
  fi
  case $kind in
    gtest) run_gtest "$name" "$exe" ;;
    replay)
      # A path from this folder: a Windows program reads it as it is.
      corpus=${corpus#"$root"/}
      if (cd "$root" && timeout 600 "$wine" "$exe" "$corpus") </dev/null >/dev/null 2>&1; then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
        failures="$failures $name"
        echo "[test-windows] $name: the corpus replay failed"
      fi
      ;;
    *) echo "[test-windows] $programs: unknown kind of test program: $kind" >&2; exit 1 ;;
  esac
done <"$programs"
echo "[test-windows] fuzz corpora replayed"

# run_host_test NAME DESCRIPTION COMMAND...: a test of the .exe driven from
# the Linux side, whose last line is "N passed, N failed"; its output is in
# build-windows/NAME.log, and its failures are shown.
run_host_test() {
  local name=$1 what=$2 status=0 ok bad t0=$SECONDS
  shift 2
  "$@" >"$out/$name.log" 2>&1 || status=$?
  echo "[test-windows] $what: $(tail -n 1 "$out/$name.log") ($((SECONDS - t0)) s)"
  ok=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$out/$name.log")
  bad=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$out/$name.log")
  ok=${ok:-0}
  bad=${bad:-0}
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  passed=$((passed + ok))
  failed=$((failed + bad))
  if [ "$bad" -ne 0 ]; then
    failures="$failures $name"
    grep -v '^same:\|^ok:' "$out/$name.log" || true
  fi
}
run_host_test same_output "same output as the Linux build" \
  python3 tests/windows/same_output_test.py build/vmfeedvalidator "$out/vmfeedvalidator.exe" "$wine"
# A console window is a terminal to Wine: the .exe on a pseudo-terminal.
run_host_test console "on a console" python3 tests/windows/console_test.py "$out/vmfeedvalidator.exe" "$wine"
# The release zip, unpacked in a fresh prefix of its own, and GMP's relink
# kit linked with the GMP of this build.
gmp_library=$(tr ';' '\n' <"$out/libraries.txt" | grep '/gmp-[0-9a-f]*$')/lib/libgmp.a
if scripts/package-windows.sh >"$out/package.log" 2>&1; then
  zip=$(sed -n 's/^\[package-windows\] \(.*\.zip\): .*/\1/p' "$out/package.log")
  run_host_test package "the release zip" \
    python3 tests/windows/package_test.py "$zip" build/vmfeedvalidator "$wine" "$wineserver" "$gmp_library"
else
  failed=$((failed + 1))
  failures="$failures package"
  tail -n 20 "$out/package.log"
fi

echo "[test-windows] built in $built s, ran in $((SECONDS - started)) s"
if [ -s "$skip_log" ]; then
  echo "[test-windows] skipped or left out under Wine (each runs in the Linux passes):"
  cat "$skip_log"
fi
[ -z "$failures" ] || echo "[test-windows] failed:$failures"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
