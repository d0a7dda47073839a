#!/bin/sh
# The web page in a real Chromium (web/test/page.test.mjs): conversions in
# the page against the command line's files, the emulator view, the error
# paths.
#
#   scripts/web-check.sh [BUILD_DIR]      (default: build)
#
# Builds the page's converter into BUILD_DIR/web with emscripten and uses the
# emulator tool set up in BUILD_DIR/c64shot (its Chromium driver and C64
# core). Exit status: 0 all pass, 1 a check failed, 77 emscripten, Chromium
# or the emulator tool is missing (the check is skipped).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
if [ ! -x "$build/kolvane" ]; then
  echo "web-check: $build/kolvane not built" >&2
  exit 1
fi
if ! command -v chromium >/dev/null 2>&1 && [ -z "${KOLVANE_CHROMIUM:-}" ]; then
  echo "web-check: skipped, no chromium on PATH" >&2
  exit 77
fi
status=0
"$root/scripts/build-web.sh" "$build/web" || status=$?
if [ "$status" -ne 0 ]; then
  [ "$status" -eq 77 ] && echo "web-check: skipped" >&2
  exit "$status"
fi
if ! "$root/scripts/c64shot-setup.sh" "$build"; then
  echo "web-check: skipped" >&2
  exit 77
fi
rm -rf "$build/web-check"
exec node "$root/web/test/page.test.mjs" "$build/web" "$build/c64shot" "$build/kolvane" "$build/web-check"
