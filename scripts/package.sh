#!/usr/bin/env bash
# Builds the two Debian packages, tarvio (terminal and tarvio-ctl) and movirasrv-ref (the reference back
# office as a systemd service), into dist/ (or the folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${TARVIO_BUILD_DIR:-build}
OUT=${1:-dist}
source scripts/build-env.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j "$(nproc)" --target tarvio tarvio-ctl movirasrv-ref
cpack --config "$BUILD/CPackConfig.cmake" -B "$OUT"
rm -rf "$OUT/_CPack_Packages"
ls -1 "$OUT"/*.deb
