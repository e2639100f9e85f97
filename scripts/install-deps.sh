#!/usr/bin/env bash
# Installs what building, testing and running Tarvio needs on Debian 12. Safe to run again.
#   scripts/install-deps.sh        everything: the terminal, the tests, benchmarks, sanitizers and fuzzing
#   scripts/install-deps.sh build  what building all of that needs (scripts/test.sh installs the rest,
#                                  what only running the tests needs, with `test-run` while it builds)
#   scripts/install-deps.sh demo   only what building and running the demo needs (less to fetch and unpack):
#                                  the terminal prints through the machine's own CUPS where it has one,
#                                  and the CUPS scheduler (with Ghostscript and Poppler) is for the tests;
#                                  the screens' icons are their own, so no icon theme either
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtqml qml6-module-qt5compat-graphicaleffects
  qml6-module-qtquick-dialogs
  libqt6svg6 qt6-svg-dev libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev libsodium-dev libsqlite3-dev libzxing-dev libturbojpeg0-dev
  libcups2-dev
  libpq-dev
  fonts-inter xvfb xauth
  qt6-translations-l10n libxkbcommon-dev
)
# What building the tests, benchmarks, sanitizers and fuzzers adds.
BUILD_EXTRA=(
  qml6-module-qttest
  libbenchmark-dev libgtest-dev
  clang lld libclang-rt-14-dev
)
# What only running the tests needs: a CUPS scheduler for the printing tests, PostgreSQL for the server's
# second database, X and accessibility tools for the tests that drive a real window.
RUN_EXTRA=(
  cups cups-client cups-daemon breeze-icon-theme
  postgresql-15 postgresql-contrib
  xdotool poppler-utils
  python3-pyatspi at-spi2-core dbus-x11
)
case "${1:-all}" in
  demo) ;;
  build) PKGS+=("${BUILD_EXTRA[@]}") ;;
  test-run) PKGS=("${RUN_EXTRA[@]}") ;;
  all) PKGS+=("${BUILD_EXTRA[@]}" "${RUN_EXTRA[@]}") ;;
  *) echo "uso: $0 [demo|build|test-run|all]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # The package lists are fetched again unless this script fetched them within the hour (the test command
  # installs in two steps, and the second need not fetch them again); an install that fails then fetches
  # them and tries once more.
  STAMP=/var/lib/apt/periodic/tarvio-update-stamp
  update() { $SUDO apt-get update -qq && { $SUDO mkdir -p "$(dirname "$STAMP")"; $SUDO touch "$STAMP"; }; }
  if [ -z "$(find "$STAMP" -mmin -60 2>/dev/null)" ]; then
    update
  fi
  if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    update
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
