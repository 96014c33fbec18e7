#!/bin/sh
# check-package.sh CPACK BUILD_DIR BUILT_EXE SAMPLE HAS_COMMAND
#
# Builds the Debian package of the build with cpack and checks that it
# declares what the programs need at run time, holds the programs and the
# manual pages under /usr, and that its Vellumix.exe prints as the built one.
set -eu

fail() { echo "check-package: $*" >&2; exit 1; }
[ $# -eq 5 ] || fail "usage: $0 CPACK BUILD_DIR BUILT_EXE SAMPLE HAS_COMMAND"
cpack=$1 build=$2 built=$3 sample=$4 hasCommand=$5
command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing"

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumix-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
deb=$1

[ "$(dpkg-deb -f "$deb" Package)" = vellumix ] || fail "the package is not named vellumix"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in libcups2 libcairo2 fonts-dejavu-core fontconfig libc6; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$need" ||
    fail "Depends does not name $need"
done

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for file in ./usr/bin/Vellumix.exe ./usr/bin/vellumix-preview ./usr/share/man/man1/vellumix.1 \
    ./usr/share/man/man1/Vellumix.exe.1 ./usr/share/man/man1/vellumix-preview.1; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
if [ "$hasCommand" = 1 ]; then
  grep -qx ./usr/bin/vellumix "$work/contents" || fail "the package lacks ./usr/bin/vellumix"
fi

# Its Vellumix.exe (the clone area inside it included) prints as the built one.
dpkg-deb -x "$deb" "$work/root"
cp -p "$sample" "$work/sample.txt"
cd "$work"
"$work/root/usr/bin/Vellumix.exe" sample.txt /Opackaged.prn >/dev/null ||
  fail "the packaged Vellumix.exe ended with exit code $?"
"$built" sample.txt /Obuilt.prn >/dev/null || fail "the built Vellumix.exe ended with exit code $?"
cmp built.prn packaged.prn || fail "the packaged Vellumix.exe printed other bytes"
echo "check-package: $(basename "$deb") declares its needs and holds the programs and pages"
