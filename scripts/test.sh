#!/bin/sh
# Builds kolvane and runs the whole test suite, then builds it again with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/) and runs
# the suite there too, but for the tests labelled "slow" (whole conversions
# that take long under the sanitizers).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-build-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVANE_SANITIZE=ON
cmake --build build-sanitize -j "$(nproc)"
ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" -LE slow
