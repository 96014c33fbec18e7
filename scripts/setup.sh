#!/usr/bin/env bash
# Quick start: installs what is missing, builds Vellumix, and prints the
# bundled sample text into a file (no printer is needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd samples
../build/Vellumix.exe sample.txt /Osample.prn
echo "Printed samples/sample.txt into samples/sample.prn ($(wc -c < sample.prn) bytes)."
