#!/bin/sh
# Builds kolvane and converts the bundled sample picture into
# examples/out/ (the .nuf file with its result and error-map BMPs).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-build-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
mkdir -p examples/out
./build/kolvane examples/pictures/cat_320x200.bmp -o examples/out/cat.nuf
