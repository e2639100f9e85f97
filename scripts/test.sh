#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${TARVIO_BUILD_DIR:-build}
source scripts/build-env.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Develop -DTARVIO_BUILD_TESTS=ON -DTARVIO_BUILD_BENCH=ON
cmake --build "$BUILD" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
# Three tests at a time even on two cores: many of them spend their time waiting on a reference server
# process or a proxy, and three took 0.79x the time of two.
ctest --test-dir "$BUILD" --output-on-failure -j 3 --timeout 600
