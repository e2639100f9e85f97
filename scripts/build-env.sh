# Sourced by the scripts that build: what every build of this checkout shares.
# ccache hashes paths under the checkout's parent relative to the build folder, so a fresh clone at another
# path (a second checkout, a CI workspace) reuses what an earlier one compiled. The build's own ccache
# launcher sets the same when this is not set (see cmake/TarvioBuild.cmake).
if command -v ccache >/dev/null 2>&1 && [ -z "${CCACHE_BASEDIR:-}" ]; then
  CCACHE_BASEDIR=$(dirname "$(pwd -P)")
  export CCACHE_BASEDIR
fi
