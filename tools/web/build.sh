#!/usr/bin/env bash
# Builds the web page into build-web/page/ with Debian's Emscripten.
#   tools/web/build.sh [extra cmake -D options]
# Debian's emcc runs its JavaScript tools with `node`, which on some machines
# does not search Debian's node modules: NODE_PATH points it there.
# Emscripten's ports (SDL2, zlib, libpng) are not used; nothing is fetched.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# emcc is a Python program; Debian's interpreter is the one it was packaged for.
export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
cmake --preset web "$@" >/dev/null
cmake --build build-web -j "${VELDRA_JOBS:-$(nproc)}"
echo "The page is in build-web/page/"
