# Cross-building the native layer for 64-bit Windows with Debian's MinGW-w64 (posix threads variant, so
# that std::thread and std::mutex work). Used by scripts/windows.sh with -DTARVIO_HOST_ONLY=ON.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVIO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVIO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVIO_MINGW}-windres)

# One self-contained .exe per program: no libstdc++, libgcc or winpthread DLL to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run under Wine when the build needs them (test discovery) and when ctest runs them,
# through a wrapper that ends a test process Wine leaves hanging after it printed its result.
find_program(TARVIO_WINE wine)
if(TARVIO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
endif()

# Libraries and headers come from the MinGW tree only, never from the Linux system. The one exception is
# nlohmann/json, which is headers only: a small tree of links in the build directory holds it, so that
# /usr/include itself never reaches the compiler.
set(TARVIO_CROSS_SYSROOT ${CMAKE_BINARY_DIR}/cross-sysroot)
if(NOT EXISTS ${TARVIO_CROSS_SYSROOT}/include/nlohmann)
  file(MAKE_DIRECTORY ${TARVIO_CROSS_SYSROOT}/include ${TARVIO_CROSS_SYSROOT}/share/cmake)
  file(CREATE_LINK /usr/include/nlohmann ${TARVIO_CROSS_SYSROOT}/include/nlohmann SYMBOLIC)
  file(CREATE_LINK /usr/share/cmake/nlohmann_json ${TARVIO_CROSS_SYSROOT}/share/cmake/nlohmann_json SYMBOLIC)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TARVIO_MINGW} ${TARVIO_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
