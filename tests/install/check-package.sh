#!/bin/sh
# check-package.sh CPACK BUILD_DIR BUILT_EXE SAMPLE HAS_COMMAND
#
# Builds the Debian package of the build with cpack and checks that it
# declares what the programs need at run time (libcups, loaded only to print,
# recommended), holds the programs, the drawing library and the compressed
# manual pages under /usr, that lintian finds no error in it, and that its
# Vellumix.exe prints as the built one and its vellumix draws pages.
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
# The package names of a relationship field, one a line.
names() { dpkg-deb -f "$deb" "$1" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'; }
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
for need in libcairo2 libfontconfig1 libfreetype6 fonts-dejavu-core fontconfig libc6; do
  names Depends | grep -qx "$need" || fail "Depends does not name $need"
done
names Depends | grep -qx libcups2 && fail "Depends names libcups2, which only printing loads"
names Recommends | grep -qx libcups2 || fail "Recommends does not name libcups2"
for font in fonts-noto-core fonts-noto-cjk; do
  names Recommends | grep -qx "$font" || fail "Recommends does not name $font"
done

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for file in ./usr/bin/Vellumix.exe ./usr/bin/vellumix-preview ./usr/share/man/man1/vellumix.1.gz \
    ./usr/share/man/man1/Vellumix.exe.1.gz ./usr/share/man/man1/vellumix-preview.1.gz \
    ./usr/share/doc/vellumix/copyright ./usr/share/doc/vellumix/changelog.Debian.gz; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
grep -q '^\./usr/lib/.*vellumix/libvellumix-render\.so$' "$work/contents" ||
  fail "the package lacks the drawing library"

# The manual pages name the package's version in their footer.
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -x "$deb" "$work/root"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  gzip -dc "$page" | grep -qx "\.Os Vellumix ${version%-*}" ||
    fail "$(basename "$page") does not say Vellumix ${version%-*} in its footer"
done

# lintian: any error fails (its warnings are shown).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh)"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds errors in the package"; }
cat "$work/lintian.log"
if [ "$hasCommand" = 1 ]; then
  grep -qx ./usr/bin/vellumix "$work/contents" || fail "the package lacks ./usr/bin/vellumix"
fi

# Its Vellumix.exe (the clone area inside it included) prints as the built one.
cp -p "$sample" "$work/sample.txt"
cd "$work"
"$work/root/usr/bin/Vellumix.exe" sample.txt /Opackaged.prn >/dev/null ||
  fail "the packaged Vellumix.exe ended with exit code $?"
"$built" sample.txt /Obuilt.prn >/dev/null || fail "the built Vellumix.exe ended with exit code $?"
cmp built.prn packaged.prn || fail "the packaged Vellumix.exe printed other bytes"
if [ "$hasCommand" = 1 ]; then
  XDG_CONFIG_HOME=$work/no-config "$work/root/usr/bin/vellumix" -q --pdf packaged.pdf sample.txt ||
    fail "the packaged vellumix --pdf ended with exit code $?"
  [ "$(head -c 5 packaged.pdf)" = "%PDF-" ] || fail "the packaged vellumix --pdf wrote no PDF"
fi
echo "check-package: $(basename "$deb") declares its needs and holds the programs and pages"
