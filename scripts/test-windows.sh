#!/usr/bin/env bash
# Builds the Windows executable and the unit tests for Windows (through
# scripts/build-windows.sh) and runs them under Wine, then checks that the
# executable prints what the Linux build prints for the same runs.
#
# Wine runs in a prefix of its own, build-windows/wine, with one persistent
# wineserver for the whole run, so that each program start is cheap; it is
# ended, with the prefix's service processes, when the run ends. The last line counts the test cases and checks: "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows

# Unit tests that need neither child processes nor servers, by target; each
# is built in tests/<name without _test>/.
unit_tests="support_test syntax_test json_test report_test formats_test compiler_test
            validator_test sources_test cli_test feedcheck_test"
# Fuzz targets and the corpus each replays.
fuzzers="syntax_fuzzer:syntax reindent_fuzzer:syntax decode_fuzzer:syntax url_fuzzer:url
         email_fuzzer:email compile_fuzzer:compile"

started=$SECONDS
targets="vmfeedvalidator $unit_tests"
for f in $fuzzers; do targets="$targets ${f%%:*}"; done
VMFV_WINDOWS_TARGETS="$targets" scripts/build-windows.sh
built=$((SECONDS - started))

# The Linux build of the program, for the comparison of outputs.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build --target vmfeedvalidator -j "${VMFV_JOBS:-2}"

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
# Wine's own services keep a server alive: end this prefix's server and the
# programs it runs (nothing but ours) when the tests are done.
trap '"$wineserver" -k 2>/dev/null || true' EXIT

passed=0
failed=0
failures=""
started=$SECONDS

for t in $unit_tests; do
  exe=$out/tests/${t%_test}/$t.exe
  log=$out/tests/${t%_test}/$t.wine.log
  status=0
  (cd "$root" && timeout 600 "$wine" "$exe" --gtest_brief=1) >"$log" 2>&1 || status=$?
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" | tail -n 1)
  ok=${ok:-0}
  bad=${bad:-0}
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi  # ended before its summary
  passed=$((passed + ok))
  failed=$((failed + bad))
  echo "[test-windows] $t: $ok passed, $bad failed"
  if [ "$bad" -ne 0 ]; then
    failures="$failures $t"
    grep -E '^\[  FAILED  \]|Failure|error' "$log" | head -n 40 || true
  fi
done

for f in $fuzzers; do
  name=${f%%:*}
  if (cd "$root" && timeout 600 "$wine" "$out/fuzz/$name.exe" "fuzz/corpus/${f#*:}") >/dev/null 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures="$failures $name"
    echo "[test-windows] $name: the corpus replay failed"
  fi
done

status=0
python3 tests/windows/same_output_test.py build/vmfeedvalidator "$out/vmfeedvalidator.exe" "$wine" \
  >"$out/same_output.log" 2>&1 || status=$?
echo "[test-windows] same output as the Linux build: $(tail -n 1 "$out/same_output.log")"
ok=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$out/same_output.log")
bad=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$out/same_output.log")
ok=${ok:-0}
bad=${bad:-0}
if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
passed=$((passed + ok))
failed=$((failed + bad))
if [ "$bad" -ne 0 ]; then
  failures="$failures same_output"
  grep -v '^same:' "$out/same_output.log" || true
fi

echo "[test-windows] built in $built s, ran in $((SECONDS - started)) s"
cat <<'EOF'
[test-windows] not run under Wine yet:
  golden_test, golden_fake_test, e2e_test, hostile_test: start the program as a
    child process through POSIX calls (fork, exec, waitpid, pipes)
  e2e_http_test, sources_http_client_test, suite_test: also start local servers
    (python3, openssl) and use POSIX sockets
  formatted_copy_test (in feedcheck_test): uses mkdtemp, umask and stat
EOF
[ -z "$failures" ] || echo "[test-windows] failed:$failures"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
