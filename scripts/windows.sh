#!/usr/bin/env bash
# The Windows build of the native layer: host/, its tests and tarvio-ctl cross-built with MinGW-w64 in
# build-win/, then the host tests run under Wine.
#
#   scripts/windows.sh            install what is missing, build, test
#   scripts/windows.sh --no-test  install and build only
#
# Wine runs headless with a private prefix under build-win/ (nothing of the user's ~/.wine is touched).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-win
RUN_TESTS=1
[[ ${1:-} == --no-test ]] && RUN_TESTS=0

# --- Packages: the cross compiler (posix threads, for std::thread), GoogleTest's sources and Wine. ---
PACKAGES=(g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev cmake ninja-build wine wine64)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "== installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Build. ---
JOBS=${JOBS:-2}
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DTARVIO_HOST_ONLY=ON

# Wine for test discovery (during the build) and for the tests: quiet, private, no window, no dialogs.
export WINEPREFIX=$BUILD/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer prompts
export DISPLAY=
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "== preparing the Wine prefix"
  wineboot --init >/dev/null 2>&1 || true
fi
# One wineserver for the whole run instead of one per program; ended at exit (it belongs to our prefix).
wineserver -p >/dev/null 2>&1 || true
trap 'WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true' EXIT

cmake --build "$BUILD" -j"$JOBS"

((RUN_TESTS)) || exit 0

# --- Tests under Wine. ---
# A loaded Wine now and then does not end a test process that has already passed and printed its
# result; such a test runs once more instead of failing the run (a real failure fails every time).
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --repeat after-timeout:2
