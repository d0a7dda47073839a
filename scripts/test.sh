#!/bin/sh
# Builds kolvane and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-build-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
