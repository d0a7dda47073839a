#!/bin/sh
# Sets the emulator tool (tools/c64shot) up once in BUILD_DIR/c64shot, for
# the checks that run C64 programs or the web page in Chromium; several of
# them may start at once, so the set-up runs under a lock.
#
#   scripts/c64shot-setup.sh BUILD_DIR
#
# Debian: chromium and p7zip-full by apt-get (which needs root), and the
# pinned npm packages by npm ci. Exit status 0 when the tool is ready, 77
# when it cannot be set up (the log is BUILD_DIR/c64shot-setup.log).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
shot="$build/c64shot"
exec 9>"$build/c64shot-setup.lock"
flock 9
if [ ! -d "$shot/node_modules" ] || [ ! -d "$shot/.cache" ]; then
  rm -rf "$shot"
  cp -r "$root/tools/c64shot" "$shot"
  if ! "$shot/setup.sh" >"$build/c64shot-setup.log" 2>&1; then
    echo "the emulator tool could not be set up (see $build/c64shot-setup.log)" >&2
    rm -rf "$shot/node_modules"
    exit 77
  fi
fi
# The tool's own files may be newer than those of the copy set up before.
cp -R "$root"/tools/c64shot/* "$shot"/
