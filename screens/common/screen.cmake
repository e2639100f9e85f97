# Shared pieces of every screen: themes, formats, debounce, controls, icons, engine preparation.
list(APPEND TARVIO_SCREEN_SOURCES
  common/Theme.h common/Theme.cpp
  common/Formats.h common/Formats.cpp
  common/Debounce.h common/Debounce.cpp
  common/Valor.h common/Valor.cpp
  common/QmlSupport.h common/QmlSupport.cpp
  common/SaleCommandQueue.h common/SaleCommandQueue.cpp
  common/OutcomeCheck.h common/OutcomeCheck.cpp
  common/SettingsText.h
)
list(APPEND TARVIO_SCREEN_QML
  common/Icon.qml common/Spinner.qml common/Button.qml common/Input.qml common/ThinScrollBar.qml
  common/Card.qml common/ErrorBox.qml common/Toasts.qml common/OutcomeBanner.qml
)
file(GLOB tarvio_common_icons RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/common/icons/*.svg)
list(APPEND TARVIO_SCREEN_RESOURCES ${tarvio_common_icons})
