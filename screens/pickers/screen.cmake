# Customer and seller pickers.
list(APPEND TARVIO_SCREEN_SOURCES pickers/PickerViewModels.h pickers/PickerViewModels.cpp)
file(GLOB _pickers_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pickers/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_pickers_qml})
