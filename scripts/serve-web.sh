#!/bin/sh
# Builds the web page and serves it on this machine only:
#
#   ./scripts/serve-web.sh [PORT]      (default 8064)
#
# then open http://127.0.0.1:8064/ in a browser. The converter is built with
# emscripten into build-web/, the emulator core of "Show on C64" comes from
# the npm package that tools/c64shot installs (set up in build-web/c64shot).
# Everything is served from 127.0.0.1; the page fetches nothing elsewhere.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8064}"
mkdir -p "$root/build-web"
"$root/scripts/build-web.sh" "$root/build-web/converter"
"$root/scripts/c64shot-setup.sh" "$root/build-web"
exec node "$root/web/serve.mjs" "$root/build-web/converter" "$root/build-web/c64shot" "$port"
