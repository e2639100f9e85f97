# The touch sale screen: three columns, the sale's rules and the keys.
list(APPEND TARVIO_SCREEN_SOURCES touchsale/TouchSaleViewModel.h touchsale/TouchSaleViewModel.cpp
  touchsale/WindowKeys.h touchsale/WindowKeys.cpp)
file(GLOB _touchsale_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/touchsale/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_touchsale_qml})
