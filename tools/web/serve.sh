#!/usr/bin/env bash
# Serves the built page on 127.0.0.1 (default port 8080, or $1) and prints
# its address. The page must be served, not opened as a file: the browser
# fetches veldra.wasm.
set -euo pipefail
cd "$(dirname "$0")/../../build-web/page"
port=${1:-8080}
echo "VELDRA in the browser: http://127.0.0.1:${port}/   (Ctrl-C stops the server)"
echo "The converter:          http://127.0.0.1:${port}/convert.html"
exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1
