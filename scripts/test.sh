#!/usr/bin/env bash
# Builds and runs the whole test suite. --sanitize builds with the address
# and undefined-behaviour sanitizers (in build-sanitize/); --portable-scans
# with the portable byte scans in place of the SSE2 ones (in
# build-portable/), the ones a machine without SSE2 runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DVELLUMIX_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # fontconfig leaks a few bytes of its own in every program that draws pages.
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
elif [ "${1:-}" = "--portable-scans" ]; then
  build=build-portable
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMIX_PORTABLE_SCANS=ON -DVELLUMIX_LTO=OFF)
fi
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
