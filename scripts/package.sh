#!/usr/bin/env bash
# Builds the two Debian packages, tarvio (terminal and tarvio-ctl) and movirasrv-ref (the reference back
# office as a systemd service), into dist/ (or the folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Release, in a folder of its own (shared with scripts/bench.sh): the checkout's build folder holds the
# demo and test commands' lighter Develop build.
BUILD=${TARVIO_RELEASE_DIR:-build-release}
OUT=${1:-dist}
source scripts/build-env.sh
first=()
[ -f "$BUILD/CMakeCache.txt" ] || first=(-DTARVIO_BUILD_TESTS=OFF -DTARVIO_BUILD_BENCH=OFF)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${first[@]}"
cmake --build "$BUILD" -j "$(nproc)" --target tarvio tarvio-ctl movirasrv-ref
cpack --config "$BUILD/CPackConfig.cmake" -B "$OUT"
rm -rf "$OUT/_CPack_Packages"
ls -1 "$OUT"/*.deb
