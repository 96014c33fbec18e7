#!/usr/bin/env bash
# Rebuilds the printer streams of the golden pages from the texts beside this script with a
# built Vellumix.exe (the first argument). The texts get a fixed date, so the headers stay the
# same. Then run the preview tests with VELLUMIX_UPDATE_GOLDEN=1 to redraw the golden pages.
set -euo pipefail
exe=$(realpath "${1:?usage: make-streams.sh path/to/Vellumix.exe}")
cd "$(dirname "$0")"
touch -d '2024-05-12 10:31:00' notes.txt wide.txt sheet.txt twocol.txt
"$exe" notes.txt /Odefault-page.prn                 # the start mode: NP, portrait, 10 cpi
"$exe" wide.txt /CL /Olandscape-line-printer.prn    # landscape, 16.6 cpi, 176 columns
"$exe" sheet.txt /C4 /Oc4-sheet.prn                 # four columns in borders, 17 cpi
"$exe" twocol.txt /I2 /Odot-matrix-two-columns.prn  # dot matrix, compressed, two columns
