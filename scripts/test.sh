#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
BUILD=${TARVIO_BUILD_DIR:-build}
mkdir -p "$BUILD"
# What only running the tests needs (a CUPS scheduler, PostgreSQL, X tools) is installed while the build
# runs, which is bound by the processor, not by the disk or the network; the tests start once it is in.
DEPS_LOG="$BUILD/install-deps-test-run.log"
bash scripts/install-deps.sh test-run >"$DEPS_LOG" 2>&1 &
deps=$!
deps_done() {
  local rc=0
  wait "$deps" || rc=$?
  cat "$DEPS_LOG"
  if [ "$rc" -ne 0 ]; then
    echo "A instalação do que os testes usam falhou (código $rc); veja acima." >&2
  fi
  return "$rc"
}
source scripts/build-env.sh
built=0
{ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Develop -DTARVIO_BUILD_TESTS=ON -DTARVIO_BUILD_BENCH=ON &&
  cmake --build "$BUILD" -j "$(nproc)"; } || built=$?
# Never leave the package manager half way: the install ends before this script does, whatever happened.
deps_done || exit 1
[ "$built" -eq 0 ] || exit "$built"
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
# Three tests at a time even on two cores: many of them spend their time waiting on a reference server
# process or a proxy, and three took 0.79x the time of two.
ctest --test-dir "$BUILD" --output-on-failure -j 3 --timeout 600
