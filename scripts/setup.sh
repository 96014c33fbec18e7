#!/usr/bin/env bash
# Quick start: installs what is missing, builds Vellumix, prints the bundled
# sample text into a file with Vellumix.exe and draws the same pages into a
# PDF with vellumix (no printer is needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd samples
../build/Vellumix.exe sample.txt /Osample.prn
echo "Printed samples/sample.txt into samples/sample.prn ($(wc -c < sample.prn) bytes)."
../build/vellumix -q --pdf sample.pdf sample.txt
echo "Drew its pages into samples/sample.pdf: open it to see them."
