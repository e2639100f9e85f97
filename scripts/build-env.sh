# Sourced by the scripts that build: what every build of this checkout shares.
# ccache hashes paths under the checkout's parent relative to the build folder, so a fresh clone at another
# path (a second checkout, a CI workspace) reuses what an earlier one compiled alone (the libraries' batches
# and the precompiled headers hold full paths, and are compiled again). The build's own ccache launcher sets
# the same when this is not set (see cmake/TarvioBuild.cmake).
if command -v ccache >/dev/null 2>&1 && [ -z "${CCACHE_BASEDIR:-}" ]; then
  CCACHE_BASEDIR=$(dirname "$(pwd -P)")
  export CCACHE_BASEDIR
fi
# The compiler: clang where it is installed (GCC otherwise). It compiled the whole build, tests included, in
# about 0.6x the time GCC took, and links with lld. Only a new build folder takes it: an existing one keeps the
# compiler it was configured with. CC and CXX set by whoever runs the script win.
if [ -z "${CC:-}" ] && [ -z "${CXX:-}" ] && command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then
  CC=clang
  CXX=clang++
  export CC CXX
fi
