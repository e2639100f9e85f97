#!/usr/bin/env bash
# Builds the libraries and their tests with a sanitizer in a build folder of their own and runs the tests.
#
#   scripts/sanitize.sh [asan|tsan] [core|all]
#
# asan: AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer, in build-asan.
# tsan: ThreadSanitizer (the host's worker thread, the server link, the client and its bridge), in build-tsan.
# core (default): the Qt-free and Qt-Core parts (host, client, reference server) and their tests;
# all: printing and tarvio-ctl too. Screens are not built here (Qt Quick itself is not instrumented).
# Any finding stops the test that made it, so the run fails. SANITIZE_BUILD_DIR overrides the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
KIND=${1:-asan}
SCOPE=${2:-core}
JOBS=${SANITIZE_JOBS:-2}
[ -n "${TARVIO_SKIP_DEPS:-}" ] || bash scripts/install-deps.sh

case "$KIND" in
  asan)
    FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    ;;
  tsan)
    FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
    ;;
  *)
    echo "uso: $0 [asan|tsan] [core|all]" >&2
    exit 2
    ;;
esac
BUILD=${SANITIZE_BUILD_DIR:-build-$KIND}

# Test programs are one per test folder (tests_<folder>); the reference server has its own.
HOST_TESTS=(tests_host)
CLIENT_TESTS=(tests_client)
SERVER_TESTS=(movirasrv_tests movirasrv-ref)
PRINTING_TESTS=(tests_printing tarvio-ctl)

# The threads live in the host (worker thread, link), the client's bridge and the server; asan runs the same set.
TARGETS=("${HOST_TESTS[@]}" "${CLIENT_TESTS[@]}" "${SERVER_TESTS[@]}")
TESTS='^(host\.|client_|server\.)'
if [ "$SCOPE" = all ]; then
  TARGETS+=("${PRINTING_TESTS[@]}")
  TESTS='^(host\.|client_|server\.|printing)'
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVIO_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS=-O1 -g $FLAGS" "-DCMAKE_CXX_FLAGS=-O1 -g $FLAGS" \
  "-DCMAKE_EXE_LINKER_FLAGS=$FLAGS" "-DCMAKE_SHARED_LINKER_FLAGS=$FLAGS" >/dev/null
# Only the targets that exist in this checkout (a module folder may be missing).
present=()
known=$(cmake --build "$BUILD" --target help | sed -n 's/^\([A-Za-z0-9_.+-]*\): .*/\1/p')
for t in "${TARGETS[@]}"; do
  grep -qx "$t" <<<"$known" && present+=("$t")
done
cmake --build "$BUILD" -j "$JOBS" --target "${present[@]}"

SUPP=$ROOT/scripts/sanitizers
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
# A sanitizer's report must fail the test that made it, with the whole stack.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPP/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPP/tsan.supp"
# Tests that cannot run meaningfully under a sanitizer (descriptor exhaustion) skip themselves on this.
export TARVIO_SANITIZER=$KIND
# Test programs outside the chosen scope are not built; their placeholders are left out.
ctest --test-dir "$BUILD" -R "$TESTS" -E '_NOT_BUILT' --output-on-failure -j "$JOBS" --timeout 900
