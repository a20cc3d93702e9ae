#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR
#
# Installs the built tool into a staging directory under /usr, runs the
# installed program and reads the installed manual page with man -l; then
# builds the Debian package, checks what it holds and what it depends on,
# and has lintian, Debian's own checker, look at it.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- building the program alone builds what the install takes ------------
# (scripts/example.sh builds the program target and nothing else.)
rm -f "$build/docs/vmfeedvalidator.1.gz" "$build/docs/changelog.gz"
cmake --build "$build" --target vmfeedvalidator >"$work/rebuild.log" 2>&1 ||
  fail "building the program failed: $(tail -5 "$work/rebuild.log")"
for made in docs/vmfeedvalidator.1.gz docs/changelog.gz; do
  [ -f "$build/$made" ] || fail "building the program alone did not make $made"
done

# --- cmake --install -------------------------------------------------------
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log"
bin=$stage/usr/bin/vmfeedvalidator
page=$stage/usr/share/man/man1/vmfeedvalidator.1.gz
[ -x "$bin" ] || fail "no installed program at $bin"
[ -f "$page" ] || fail "no installed manual page at $page"
docs=$stage/usr/share/doc/vmfeedvalidator
for file in copyright changelog.gz report.schema.json; do
  [ -f "$docs/$file" ] || fail "no installed $docs/$file"
done
cmp -s "$docs/report.schema.json" "$source/docs/report.schema.json" ||
  fail "the installed report.schema.json is not docs/report.schema.json"

"$bin" -version | head -1 | grep -qx 'Velmora Standard Feed Format Validator [0-9.]*' ||
  fail "installed program does not print its banner"

status=0
"$bin" -feed "$source/examples/feed-with-faults.json" -schema "$source/examples/feed.schema.json" \
  -report lines -exit-status >"$work/lines.txt" || status=$?
[ "$status" = 1 ] || fail "installed program: exit status $status for a feed that is not valid, not 1"
[ "$(wc -l <"$work/lines.txt")" = 4 ] || fail "installed program: not four report lines"
grep -Ev '^[^:]+:[0-9]+:[0-9]+: ' "$work/lines.txt" && fail "installed program: a line without file:line:column"

# --- man -l ----------------------------------------------------------------
# The page renders without a warning from man or groff ...
MANWIDTH=100 man --warnings -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/page.err" ||
  fail "man -l failed: $(cat "$work/page.err")"
[ -s "$work/page.err" ] && fail "man -l warns: $(cat "$work/page.err")"
# ... has every section a user looks for ...
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'REPORT STYLES' 'EXIT STATUS' ENVIRONMENT EXAMPLES; do
  grep -q "^$section\$" "$work/page.txt" || fail "manual page has no section $section"
done
# ... describes every option that -h lists, every report style, every exit
# status and the proxy variables: each as the tag of a paragraph, which man
# sets at the left of the paragraph's text, or above it when it is long.
"$bin" -h >/dev/null 2>"$work/options.txt" || true
options=$(sed -n 's/^  -\([a-z-]*\).*/\1/p' "$work/options.txt")
[ -n "$options" ] || fail "-h listed no option"
for option in $options; do
  grep -Eq "^ +-$option\b" "$work/page.txt" || fail "manual page does not describe -$option"
done
for word in text lines summary json github junit; do
  grep -Eq "^ +$word( |\$)" "$work/page.txt" || fail "manual page does not describe the $word style"
done
for status in 0 1 2 3; do
  grep -Eq "^ +$status( |\$)" "$work/page.txt" || fail "manual page does not describe exit status $status"
done
# ... is dated (the build's date), says where the report's schema is and
# that piped feeds are kept in $TMPDIR ...
zcat "$page" | grep -Eq '^\.TH VMFEEDVALIDATOR 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" ' ||
  fail "the manual page's .TH has no date: $(zcat "$page" | grep '^\.TH')"
grep -q '/usr/share/doc/vmfeedvalidator/report\.schema\.json' "$work/page.txt" ||
  fail "manual page does not say where report.schema.json is"
grep -Eq '^ +TMPDIR' "$work/page.txt" || fail "manual page's ENVIRONMENT does not name TMPDIR"
# ... says what a column counts ...
grep -Eq 'A +column +counts +bytes' "$work/page.txt" || fail "manual page does not say that columns count bytes"
for variable in HTTPS_PROXY HTTP_PROXY NO_PROXY; do
  grep -q "$variable" "$work/page.txt" || fail "manual page does not name $variable"
done

# --- cpack -G DEB ----------------------------------------------------------
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
else
  contents=$(dpkg-deb -c "$deb")
  grep -q '\./usr/bin/vmfeedvalidator$' <<<"$contents" || fail ".deb has no usr/bin/vmfeedvalidator"
  grep -q '\./usr/share/man/man1/vmfeedvalidator\.1\.gz$' <<<"$contents" || fail ".deb has no manual page"
  for file in copyright changelog.gz report.schema.json; do
    grep -q "\./usr/share/doc/vmfeedvalidator/${file//./\\.}\$" <<<"$contents" || fail ".deb has no $file"
  done
  # Debian's checker finds neither an error nor a warning.
  if ! command -v lintian >/dev/null; then
    fail "lintian is not installed (scripts/install-deps.sh test installs it)"
  elif ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
    fail "lintian: $(grep -E '^[EW]: ' "$work/lintian.txt" || cat "$work/lintian.txt")"
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  # Found from the binary: each library it links, with the package that has it.
  for library in libcurl libre2 libgmp libstdc++ libc6; do
    grep -q "$library" <<<"$depends" || fail ".deb Depends lacks $library: $depends"
  done
  dpkg-deb -x "$deb" "$work/unpacked"
  "$work/unpacked/usr/bin/vmfeedvalidator" -version >/dev/null || fail "the packed program does not run"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "installed program, manual page and package: all checks passed"
