#!/usr/bin/env bash
# Renders every screen and state to PNG, headless, in all three themes, into shots/ (git-ignored).
# Each screen folder contributes an executable named shots_<folder> (see tests/screens/shell/ShotKit.h),
# run with the output folder as argument, or a test named tst_<name>_shots, run with TARVIO_SHOTS_DIR
# set to the output folder; every such target of the build is built and run.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${TARVIO_BUILD_DIR:-build}
source scripts/build-env.sh
OUT=$(realpath -m "${1:-shots}")
# A folder the demo made has no tests: they are turned on (and their packages installed) first.
if [ ! -f "$BUILD/build.ninja" ] || grep -q '^TARVIO_BUILD_TESTS:BOOL=OFF' "$BUILD/CMakeCache.txt"; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Develop -DTARVIO_BUILD_TESTS=ON
fi
mapfile -t targets < <(ninja -C "$BUILD" -t targets all \
  | sed -n -e 's/^\(shots_[A-Za-z0-9_]*\): .*/\1/p' -e 's/^\(tst_[A-Za-z0-9_]*_shots\): .*/\1/p' \
  | grep -v '_autogen' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "Nenhum programa de capturas (shots_*) no build $BUILD." >&2
  exit 1
fi
cmake --build "$BUILD" --target "${targets[@]}"

mkdir -p "$OUT"
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
status=0
for t in "${targets[@]}"; do
  exe=$(find "$BUILD" -type f -name "$t" -perm -u+x | head -n 1)
  echo "== $t"
  case "$t" in
    shots_*) "$exe" "$OUT" || status=1 ;;
    *) TARVIO_SHOTS_DIR="$OUT" "$exe" || status=1 ;;
  esac
done
echo "Imagens em $OUT/"
exit $status
