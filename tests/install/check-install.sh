#!/bin/sh
# check-install.sh CMAKE BUILD_DIR BUILT_EXE SAMPLE HAS_COMMAND HAS_PREVIEW RENDER_DIR
#
# Installs the build into a temporary prefix and checks the tree: exactly the
# programs, the drawing library (in RENDER_DIR), the compressed manual pages
# and the copyright and changelog, the installed Vellumix.exe printing
# SAMPLE with /O the same bytes and console lines as the built one, the
# installed vellumix printing the same bytes as the built one without the
# drawing libraries and drawing them with --pdf through the installed
# library, the installed preview drawing them, and every installed manual
# page clean by mandoc.
set -eu

fail() { echo "check-install: $*" >&2; exit 1; }
[ $# -eq 7 ] || fail "usage: $0 CMAKE BUILD_DIR BUILT_EXE SAMPLE HAS_COMMAND HAS_PREVIEW RENDER_DIR"
cmake=$1 build=$2 built=$3 sample=$4 hasCommand=$5 hasPreview=$6 renderDir=$7

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumix-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# The tree holds these files and nothing else.
{
  echo bin/Vellumix.exe
  [ "$hasCommand" = 1 ] && echo bin/vellumix
  [ "$hasPreview" = 1 ] && echo bin/vellumix-preview
  [ "$hasPreview" = 1 ] && echo "$renderDir/libvellumix-render.so"
  echo share/doc/vellumix/changelog.Debian.gz
  echo share/doc/vellumix/copyright
  echo share/lintian/overrides/vellumix
  echo share/man/man1/Vellumix.exe.1.gz
  echo share/man/man1/vellumix-preview.1.gz
  echo share/man/man1/vellumix.1.gz
} | LC_ALL=C sort >"$work/expected"
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
diff -u "$work/expected" "$work/installed" >&2 || fail "the installed tree differs (- expected, + installed)"
for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "$program is not executable"
done

# The installed Vellumix.exe prints as the built one does.
mkdir "$work/run"
cp -p "$sample" "$work/run/sample.txt"
cd "$work/run"
"$prefix/bin/Vellumix.exe" sample.txt /Oinstalled.prn >installed.console ||
  fail "the installed Vellumix.exe ended with exit code $?"
"$built" sample.txt /Obuilt.prn >built.console || fail "the built Vellumix.exe ended with exit code $?"
[ -s installed.prn ] || fail "the installed Vellumix.exe printed nothing"
cmp built.prn installed.prn || fail "the installed Vellumix.exe printed other bytes"
cmp built.console installed.console || fail "the installed Vellumix.exe wrote another console text"

if [ "$hasPreview" = 1 ]; then
  "$prefix/bin/vellumix-preview" installed.prn -o pages.pdf ||
    fail "the installed vellumix-preview ended with exit code $?"
  [ "$(head -c 5 pages.pdf)" = "%PDF-" ] || fail "the installed vellumix-preview wrote no PDF"
fi
if [ "$hasCommand" = 1 ]; then
  "$prefix/bin/vellumix" --version >/dev/null || fail "the installed vellumix --version failed"
  # The same bytes as the built vellumix (no defaults file of the user's).
  XDG_CONFIG_HOME=$work/no-config LC_ALL=C "$prefix/bin/vellumix" -q -o command.prn sample.txt ||
    fail "the installed vellumix ended with exit code $?"
  XDG_CONFIG_HOME=$work/no-config LC_ALL=C "$build/vellumix" -q -o built-command.prn sample.txt ||
    fail "the built vellumix ended with exit code $?"
  [ -s command.prn ] || fail "the installed vellumix printed nothing"
  cmp built-command.prn command.prn || fail "the installed vellumix printed other bytes than the built one"
  # The drawing libraries are loaded by the runs that draw, never linked in.
  if command -v readelf >/dev/null; then
    readelf -d "$prefix/bin/vellumix" | grep -E 'NEEDED.*(cairo|fontconfig|freetype|vellumix-render)' &&
      fail "the installed vellumix is linked with a drawing library"
  fi
  if [ "$hasPreview" = 1 ]; then
    XDG_CONFIG_HOME=$work/no-config "$prefix/bin/vellumix" -q --pdf command.pdf sample.txt ||
      fail "the installed vellumix --pdf ended with exit code $?"
    [ "$(head -c 5 command.pdf)" = "%PDF-" ] || fail "the installed vellumix --pdf wrote no PDF"
  fi
  # The habits of lp, enscript and pr, one row each: the call, then what it must show.
  export XDG_CONFIG_HOME="$work/no-config" CUPS_SERVER="$work/no-print-system.sock"
  unset LPDEST PRINTER
  v=$prefix/bin/vellumix
  [ "$("$v" -V)" = "$("$v" --version)" ] || fail "vellumix -V is not --version"
  "$v" --count sample.txt 2>/dev/null | grep -q '^sample.txt: [0-9]* pages\{0,1\}, [0-9]* lines\{0,1\}$' ||
    fail "vellumix --count says its counts elsewhere than on standard output"
  "$v" -q -n 2 -t Title -o twice.prn sample.txt || fail "vellumix -n 2 -t Title ended with exit code $?"
  cat command.prn command.prn | cmp - twice.prn || fail "vellumix -n 2 printed other than two copies"
  "$v" -q --format text -o - sample.txt | grep -q "$(printf '\r')" &&
    fail "vellumix --format text wrote a carriage return"
  { rc=0; "$v" -q -n 500 -o - sample.txt 2>pipe.err || rc=$?; echo "$rc" >pipe.rc; } | head -c 1 >/dev/null
  [ "$(cat pipe.rc)" = 141 ] && [ ! -s pipe.err ] || fail "vellumix into a closed pipe did not end by SIGPIPE, silently"
  rc=0; said=$("$v" -o a.prn --pdf b.pdf sample.txt 2>&1) || rc=$?
  [ "$rc $said" = "2 vellumix: --output and --pdf: the pages go to one destination; give one of them" ] ||
    fail "vellumix took two destinations"
  rc=0; said=$("$v" sample.txt 2>&1) || rc=$?
  [ "$rc $said" = "1 vellumix: the print server is not running" ] ||
    fail "vellumix did not say that the print server is not running"
fi

command -v mandoc >/dev/null || fail "mandoc is not installed (scripts/install-deps.sh)"
for page in "$prefix"/share/man/man1/*.1.gz; do
  mandoc -Tlint -W warning "$page" || fail "mandoc finds fault with $page"
done
echo "check-install: the installed tree is complete and runs"
