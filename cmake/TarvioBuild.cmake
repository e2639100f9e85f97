# Build speed on our two-core machines: ccache with a base folder, sources compiled in batches, precompiled
# headers for the tests.

# ccache, when installed (scripts/install-deps.sh installs it). A compiler launcher set by whoever
# configures wins.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(TARVIO_CCACHE_BASEDIR ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.sh.in ${CMAKE_BINARY_DIR}/ccache-launcher.sh @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher.sh)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher.sh)
endif()

# A faster linker than the default (bfd): lld where installed, else gold. gold linked a screen test program in
# a third of bfd's time, and the build links a few dozen of them; lld is quicker still. GCC and clang on
# Linux; TARVIO_FAST_LINKER=OFF keeps the default linker.
option(TARVIO_FAST_LINKER "Link with lld or gold where the toolchain has one" ON)
if(TARVIO_FAST_LINKER AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TARVIO_HAVE_LLD)
  if(TARVIO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    check_linker_flag(CXX -fuse-ld=gold TARVIO_HAVE_GOLD)
    if(TARVIO_HAVE_GOLD)
      add_link_options(-fuse-ld=gold)
    endif()
  endif()
endif()

# Develop: the build the demo and test commands make in the checkout. Optimised lightly (-Og: 0.6-0.7x the
# compile time of Release's -O3 for our sources, and code still fast enough for a counter), without debug
# information, and with assertions off as in Release, so the tests check what Release runs. The Debian
# packages and the benchmarks are built in Release, in a folder of their own (scripts/package.sh,
# scripts/bench.sh).
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_DEVELOP "-Og -DNDEBUG" CACHE STRING "Flags of the Develop build type")
endforeach()
foreach(kind EXE SHARED MODULE STATIC)
  set(CMAKE_${kind}_LINKER_FLAGS_DEVELOP "" CACHE STRING "Linker flags of the Develop build type")
endforeach()
mark_as_advanced(CMAKE_C_FLAGS_DEVELOP CMAKE_CXX_FLAGS_DEVELOP CMAKE_EXE_LINKER_FLAGS_DEVELOP
  CMAKE_SHARED_LINKER_FLAGS_DEVELOP CMAKE_MODULE_LINKER_FLAGS_DEVELOP CMAKE_STATIC_LINKER_FLAGS_DEVELOP)

# Precompiled headers: the library headers (standard, JSON, Qt, QCoro) that nearly every test includes are
# parsed once per kind of test instead of once per batch (tests/CMakeLists.txt). Only headers from outside
# the repository: a change to our own headers never rebuilds a precompiled header. The libraries have none:
# compiled in batches, a layer has only a few compiler runs, and building its precompiled header
# (10 to 22 s each, before any batch of the layer could start) cost more than it saved. TARVIO_PCH=OFF
# builds the tests without them too (to check that every test includes what it uses).
option(TARVIO_PCH "Precompile the library headers of the tests" ON)
set(TARVIO_PCH_STD <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
  <vector>)
set(TARVIO_PCH_JSON <nlohmann/json.hpp>)
set(TARVIO_PCH_QTCORE <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
  <QtCore/QVariantMap> <QtCore/QList> <QtCore/QHash> <QtCore/QPointer> <QtCore/QTimer> <QtCore/QDateTime>
  <QtCore/QRegularExpression> <QtCore/QMetaType> <qcoro/qcorotask.h>)
set(TARVIO_PCH_QTGUI <QtGui/QColor> <QtGui/QImage> <QtGui/QPainter> <QtGui/QGuiApplication>)
set(TARVIO_PCH_QTQUICK <QtQml/QQmlEngine> <QtQml/QQmlComponent> <QtQml/qqmlregistration.h>
  <QtQuick/QQuickItem> <QtQuick/QQuickWindow>)

# tarvio_batch_warnings(<target>): GCC warns when a type of a file's anonymous namespace is a member of a
# type with linkage (a coroutine's frame, a lambda in a test class), unless that file is the one being
# compiled; in a batch no source is, and the warning would only name the batching.
function(tarvio_batch_warnings target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Batches: a library's sources compiled a few at a time in one compiler run ("unity" files). Sources of one
# layer include mostly the same headers and templates, so four of them in one run cost about what two or
# three cost alone; eight took 0.77x the processor time of batches of four for the libraries, and sixteen
# 0.80x that of eight (the server and the terminal as the demo builds them). Sources of one batch share
# one translation unit: their file-local names (anonymous namespaces, statics) must differ.
# TARVIO_UNITY=OFF compiles each source alone (also to check that every source includes what it uses).
# Not on Windows, whose cross-build compiles the host layer alone.
option(TARVIO_UNITY "Compile each library's sources in batches of a few" ON)

# tarvio_unity(<target> [SIZE <n>] [NAME <name>] [SOURCES <file>...]): the target's C++ sources (or the
# ones given) are compiled in batches of <n> (16 unless given); sources not given stay alone.
function(tarvio_unity target)
  if(NOT TARVIO_UNITY OR WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SIZE;NAME" "SOURCES")
  if(NOT arg_SIZE)
    set(arg_SIZE 16)
  endif()
  if(NOT arg_NAME)
    set(arg_NAME cxx)
  endif()
  if(NOT arg_SOURCES)
    get_target_property(arg_SOURCES ${target} SOURCES)
    list(FILTER arg_SOURCES INCLUDE REGEX "\\.cpp$")
  endif()
  # Only the sources given a group are batched (others, such as what Qt's tools add later, stay alone).
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  tarvio_batch_warnings(${target})
  set(index 0)
  foreach(source ${arg_SOURCES})
    math(EXPR batch "${index} / ${arg_SIZE}")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${arg_NAME}_${batch})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# tarvio_local_moc(<target>... [QT_HEADERS <header>...]): the targets' moc runs through cmake/local-moc.sh.in,
# which gives it only the checkout's and the build's include folders. With Qt's folders moc read the whole
# of Qt's headers for every header of ours that includes Qt Quick: 23 s for the screens, against 1 s without.
# What moc still needs of Qt it reads first (--include), from the QT_HEADERS given (paths under Qt's include
# folder): the QML_ELEMENT family of macros, and the declarations of the Qt classes our headers name as
# QObject pointers in properties and methods, since moc registers a pointer type only for a class it has seen.
# The test build.local_moc compares the meta-object code with what moc writes given every include folder.
# TARVIO_MOC_ALL_INCLUDES=ON gives moc every include folder again.
option(TARVIO_MOC_ALL_INCLUDES "Give moc the include folders outside the checkout" OFF)
# What the libraries' moc reads of Qt: QML's macros and the Qt classes our headers use as QObject pointers.
set(TARVIO_MOC_QT_HEADERS QtQmlIntegration/qqmlintegration.h QtQml/qjsengine.h QtQml/qqmlengine.h
  QtGui/qwindow.h QtGui/qscreen.h QtWidgets/qwidget.h QtQuick/qquickitem.h QtQuick/qquickwindow.h
  QtQuick/qquickimageprovider.h)
function(tarvio_local_moc)
  if(TARVIO_MOC_ALL_INCLUDES OR NOT TARGET Qt6::moc)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "QT_HEADERS")
  set(wrapper ${CMAKE_BINARY_DIR}/local-moc.sh)
  get_property(generated GLOBAL PROPERTY TARVIO_LOCAL_MOC)
  if(NOT generated)
    configure_file(${TARVIO_ROOT}/cmake/local-moc.sh.in ${CMAKE_BINARY_DIR}/local-moc.sh.gen @ONLY)
    file(GENERATE OUTPUT ${wrapper} INPUT ${CMAKE_BINARY_DIR}/local-moc.sh.gen
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY TARVIO_LOCAL_MOC ${wrapper})
  endif()
  set(options)
  foreach(header ${arg_QT_HEADERS})
    set(path ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}/${header})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "tarvio_local_moc: ${path} not found")
    endif()
    list(APPEND options --include ${path})
  endforeach()
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    set_property(TARGET ${target} APPEND PROPERTY AUTOMOC_MOC_OPTIONS ${options})
  endforeach()
endfunction()
