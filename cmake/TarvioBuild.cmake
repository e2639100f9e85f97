# Build speed on our two-core machines: ccache with a base folder, precompiled headers per layer.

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

# Precompiled headers: the library headers (standard, JSON, Qt, QCoro) that nearly every source of a layer
# includes are parsed once per layer instead of once per source. Only headers from outside the repository:
# a change to our own headers never rebuilds a precompiled header. TARVIO_PCH=OFF builds without them
# (to check that every source includes what it uses).
option(TARVIO_PCH "Precompile the library headers of each layer and of the tests" ON)
set(TARVIO_PCH_STD <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
  <vector>)
set(TARVIO_PCH_JSON <nlohmann/json.hpp>)
set(TARVIO_PCH_QTCORE <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
  <QtCore/QVariantMap> <QtCore/QList> <QtCore/QHash> <QtCore/QPointer> <QtCore/QTimer> <QtCore/QDateTime>
  <QtCore/QRegularExpression> <QtCore/QMetaType> <qcoro/qcorotask.h>)
set(TARVIO_PCH_QTGUI <QtGui/QColor> <QtGui/QImage> <QtGui/QPainter> <QtGui/QGuiApplication>)
set(TARVIO_PCH_QTQUICK <QtQml/QQmlEngine> <QtQml/QQmlComponent> <QtQml/qqmlregistration.h>
  <QtQuick/QQuickItem> <QtQuick/QQuickWindow>)

# tarvio_precompile(<target> <header>...): the target's sources see the headers precompiled.
function(tarvio_precompile target)
  if(TARVIO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
