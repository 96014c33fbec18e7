#!/usr/bin/env bash
# Installs what building and testing Vellumix needs on a Debian machine, when it is missing.
set -euo pipefail

packages=(
  cmake g++ make libgtest-dev     # build and unit tests
  libcups2-dev                    # the print queue and the spooler (libcups)
  cups-daemon cups-client cups-ipp-utils  # a private CUPS server for the print-queue tests
  cups-filters poppler-utils dbus  # IPP Everywhere test printers: the server's conversions, reading PDFs, their bus; pdftotext and pdffonts for the preview tests, pdfinfo for the page counts
  libcairo2-dev libfontconfig-dev pkg-config fonts-dejavu-core  # vellumix-preview: cairo, the font
  zlib1g-dev                      # vellumix-preview: the PNG pages' deflate
  libharfbuzz-dev libfribidi-dev  # vellumix-preview: shaping, right-to-left text, the PDF font subsets (hb-subset)
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji  # the fallback fonts of other scripts
  clang libclang-rt-14-dev        # fuzz/run: clang with libFuzzer and the sanitizer runtimes
  mandoc                          # the manual pages' check (mandoc -Tlint)
  lintian                         # the Debian package's check (tests/install/check-package.sh)
  dpkg-dev                        # cpack -G DEB: dpkg-shlibdeps finds the libraries' packages
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
