#!/bin/sh
# Builds the web page's converter: kolvane's sources compiled to WebAssembly
# with emscripten, into DIR/kolvane.js and DIR/kolvane.wasm.
#
#   scripts/build-web.sh DIR
#
# Exit status 77 when emscripten is not installed (Debian: emscripten).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
if ! command -v emcmake >/dev/null 2>&1; then
  echo "emscripten is not installed (apt-get install emscripten)" >&2
  exit 77
fi
# Debian's emscripten runs its JavaScript tools with Node.js and finds their
# modules in Debian's own folder, which another Node.js does not search.
if [ -d /usr/share/nodejs ]; then
  NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  export NODE_PATH
fi
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
emcmake cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log" >&2; exit 1; }
cmake --build "$dir" -j "$jobs"
