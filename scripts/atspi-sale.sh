#!/usr/bin/env bash
# Drives the terminal by accessible names through AT-SPI (scripts/atspi_sale.py) on a display and a
# D-Bus session of its own: xvfb-run picks a free display, dbus-run-session starts a private session bus,
# on which the accessibility bus and its registry start on demand.
# Usage: bash scripts/atspi-sale.sh [BUILD_DIR]   (default: build; needs movirasrv-ref and tarvio built)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${TARVIO_BUILD_DIR:-build}}
SERVER="$BUILD/server/movirasrv-ref"
TERMINAL="$BUILD/app/tarvio"
for exe in "$SERVER" "$TERMINAL"; do
  if [ ! -x "$exe" ]; then
    echo "Falta $exe: cmake --build $BUILD --target movirasrv-ref tarvio" >&2
    exit 1
  fi
done
for tool in xvfb-run dbus-run-session /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool não está instalado (bash scripts/install-deps.sh)" >&2
    exit 77
  fi
done
# NO_AT_BRIDGE unset and no desktop settings: Qt registers on the accessibility bus because it is told to.
exec xvfb-run -a -s '-screen 0 1280x800x24' \
  dbus-run-session -- /usr/bin/python3 scripts/atspi_sale.py --server "$SERVER" --terminal "$TERMINAL" "${@:2}"
