# Bar-code scanning at the counter: the burst detector and the scan dialog, for any sale screen.
list(APPEND TARVIO_SCREEN_SOURCES
  scan/ScanBurst.h scan/ScanBurst.cpp
  scan/ScanDetector.h scan/ScanDetector.cpp
  scan/ScanState.h scan/ScanState.cpp
  scan/EtiquetaBalanca.h scan/EtiquetaBalanca.cpp
  scan/ScanDialogViewModel.h scan/ScanDialogViewModel.cpp)
file(GLOB _scan_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scan/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_scan_qml})
