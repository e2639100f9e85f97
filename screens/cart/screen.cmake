# Cart panel, cart lines and the item dialog.
list(APPEND TARVIO_SCREEN_SOURCES
  cart/CartPanelViewModel.h cart/CartPanelViewModel.cpp
  cart/CartLinesModel.h cart/CartLinesModel.cpp
  cart/ItemDialogViewModel.h cart/ItemDialogViewModel.cpp)
file(GLOB _cart_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cart/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_cart_qml})
