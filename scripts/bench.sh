#!/usr/bin/env bash
# Builds the benchmarks (not part of the test command's build) and runs the ones named, or lists them.
#   scripts/bench.sh                 list the benchmark programs
#   scripts/bench.sh bench_host ...  build and run them (extra Google Benchmark flags after --)
set -euo pipefail
cd "$(dirname "$0")/.."
# What is measured is what ships: a Release build, in a folder of its own (the checkout's build folder is
# the demo and test commands' lighter Develop build), shared with scripts/package.sh.
BUILD=${TARVIO_RELEASE_DIR:-build-release}
source scripts/build-env.sh
if [ ! -f "$BUILD/build.ninja" ] || grep -q '^TARVIO_BUILD_BENCH:BOOL=OFF' "$BUILD/CMakeCache.txt"; then
  bash scripts/install-deps.sh
  first=()
  [ -f "$BUILD/CMakeCache.txt" ] || first=(-DTARVIO_BUILD_TESTS=OFF)
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_BUILD_BENCH=ON "${first[@]}"
fi
mapfile -t all < <(ninja -C "$BUILD" -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): .*/\1/p' \
  | grep -v '_autogen' | sort -u)
names=(); extra=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; extra=("$@"); break; fi
  names+=("$1"); shift
done
if [ ${#names[@]} -eq 0 ]; then
  printf '%s\n' "${all[@]}"
  exit 0
fi
cmake --build "$BUILD" --target "${names[@]}"
for n in "${names[@]}"; do
  exe=$(find "$BUILD/bench" -type f -name "$n" -perm -u+x | head -n 1)
  echo "== $n"
  "$exe" "${extra[@]}"
done
