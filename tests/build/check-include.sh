#!/bin/sh
# check-include.sh CXX HEADER refused|allowed [-I...]
#
# Plants a source file that includes HEADER, compiles it with the include
# folders of a layer (the -I arguments) and checks the outcome: "refused"
# wants the compiler to fail for want of HEADER, "allowed" wants it to pass.
set -u

fail() { echo "check-include: $*" >&2; exit 1; }
[ $# -ge 3 ] || fail "usage: $0 CXX HEADER refused|allowed [-I...]"
cxx=$1 header=$2 want=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumix-include.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '#include "%s"\n' "$header" >"$work/planted.cpp"
if "$cxx" -std=c++20 -fsyntax-only "$@" "$work/planted.cpp" >"$work/log" 2>&1; then
  [ "$want" = allowed ] || fail "\"$header\" compiled where it must be refused"
else
  cat "$work/log" >&2
  [ "$want" = refused ] || fail "\"$header\" did not compile where it is allowed"
  grep -q "$header" "$work/log" || fail "the compiler failed, but not for want of \"$header\""
fi
echo "check-include: \"$header\" $want"
