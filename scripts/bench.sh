#!/usr/bin/env bash
# Builds the benchmarks (not part of the test command's build) and runs the ones named, or lists them.
#   scripts/bench.sh                 list the benchmark programs
#   scripts/bench.sh bench_host ...  build and run them (extra Google Benchmark flags after --)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${TARVIO_BUILD_DIR:-build}
source scripts/build-env.sh
# A folder the demo made has no benchmarks: they are turned on (and their packages installed) first.
if [ ! -f "$BUILD/build.ninja" ] || grep -q '^TARVIO_BUILD_BENCH:BOOL=OFF' "$BUILD/CMakeCache.txt"; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_BUILD_BENCH=ON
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
