#!/bin/sh
# Builds the fuzz targets of kolvane's readers (clang, libFuzzer, ASan and
# UBSan) into build-fuzz/ and runs them, all in parallel, for the given
# number of seconds each (default 600):
#   ./scripts/fuzz.sh [seconds] [target...]
# Targets: bmp_fuzzer ifli_fuzzer drl_fuzzer png_fuzzer jpeg_fuzzer (default:
# all). Seeds are the bundled pictures (also re-encoded as PNG and JPEG),
# generated files of every format and the regression inputs in
# tests/data/fuzz/. The corpora grow in build-fuzz/corpus/<target>, crashes
# land in build-fuzz/artifacts/<target>/, logs in build-fuzz/<target>.log.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=${*:-"bmp_fuzzer ifli_fuzzer drl_fuzzer png_fuzzer jpeg_fuzzer"}

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "$(id -u)" != 0 ]; then
    echo "clang++ is missing (run as root, or install clang)" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y clang
fi

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$(nproc)"

seeds=build-fuzz/seeds
./build-fuzz/make_seeds "$seeds" examples/pictures/*.bmp
for t in $targets; do
  kind=${t%_fuzzer}
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t"
  cp "$seeds/$kind"/* "build-fuzz/corpus/$t/"
  [ "$kind" = bmp ] && cp examples/pictures/*.bmp "build-fuzz/corpus/$t/"
  if [ -d "tests/data/fuzz/$kind" ]; then
    cp "tests/data/fuzz/$kind"/* "build-fuzz/corpus/$t/" 2>/dev/null || true
  fi
done

pids=""
for t in $targets; do
  ./build-fuzz/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t/" \
    "build-fuzz/corpus/$t" >"build-fuzz/$t.log" 2>&1 &
  pids="$pids $!"
done
status=0
for p in $pids; do
  wait "$p" || status=1
done
for t in $targets; do
  echo "== $t"
  grep -E '^(stat::|Done|==[0-9]+==ERROR|SUMMARY)' "build-fuzz/$t.log" || true
  ls "build-fuzz/artifacts/$t"
done
exit $status
