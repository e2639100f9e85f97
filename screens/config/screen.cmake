# The configuration screen: the station's server, company, database, theme, layout and printing set-up.
list(APPEND TARVIO_SCREEN_SOURCES config/ConfigurationViewModel.h config/ConfigurationViewModel.cpp
  config/PrinterWording.h config/ProductionPrintersViewModel.h config/ProductionPrintersViewModel.cpp)
list(APPEND TARVIO_SCREEN_QML
  config/ConfigurationScreen.qml config/ConfigSection.qml config/ConfigField.qml config/ConfigOption.qml
  config/ThemeOption.qml config/ConfigToggleRow.qml config/ConfigSelect.qml config/ConfigButton.qml
  config/ConfigNote.qml config/ConfigExtras.qml config/ProductionPrintersSection.qml
)
list(APPEND TARVIO_SCREEN_SINGLETON_QML config/ConfigPalette.qml)
file(GLOB _config_icons RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/config/icons/*.svg)
list(APPEND TARVIO_SCREEN_RESOURCES ${_config_icons})
list(APPEND TARVIO_SCREEN_LIBS tarvio_printing)
