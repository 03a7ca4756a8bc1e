#!/usr/bin/env bash
# Installs the Debian packages VELDRA needs to build and test, if any are
# missing. Safe to run again: it does nothing when everything is there.
#   --fuzz   also clang and its libFuzzer runtime (fuzz/run asks for them;
#            the tests do not need them) and giflib, which the differential
#            GIF fuzzer reads the same bytes with
#   --web    also Emscripten and Node.js (./run --web builds the page with
#            them) and Chromium with its driver and Selenium, which drive
#            the page in tests
# The tests check our readers and writers against other programs (netpbm,
# ImageMagick, libtiff's tools, Pillow through Debian's /usr/bin/python3); a
# test whose second opinion is missing fails, so they are installed here.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev
          libgtest-dev libbenchmark-dev libtiff-dev xvfb xauth
          netpbm imagemagick libtiff-tools python3 python3-pil
          python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pytest
          python3-distributed)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev libgif-dev)
fi
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten nodejs chromium chromium-driver python3-selenium)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
