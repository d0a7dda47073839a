#!/bin/sh
# Installs what kolvane needs to build and test on Debian, when run as root.
# Packages already present are left alone, so repeated runs are quick.
set -eu
packages="cmake make g++ 64tass libgtest-dev libpng-dev libjpeg-dev"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
# The web page's converter (scripts/build-web.sh): emscripten.
command -v emcmake >/dev/null 2>&1 || missing="$missing emscripten"
# The emulator check (scripts/emulator-check.sh) and the web check: a browser,
# 7-Zip, Node.js, npm.
command -v chromium >/dev/null 2>&1 || missing="$missing chromium"
command -v 7z >/dev/null 2>&1 || missing="$missing p7zip-full"
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages:$missing (run as root, or install them)" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
fi
