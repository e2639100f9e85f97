# Cart panel, cart lines, the item dialog, and what both sale screens share of the sale on screen.
list(APPEND TARVIO_SCREEN_SOURCES
  cart/SaleScreenViewModel.h cart/SaleScreenViewModel.cpp
  cart/CartPanelViewModel.h cart/CartPanelViewModel.cpp
  cart/CartLinesModel.h cart/CartLinesModel.cpp
  cart/RemovalGuard.h cart/RemovalGuard.cpp
  cart/ItemDialogViewModel.h cart/ItemDialogViewModel.cpp)
file(GLOB _cart_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cart/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_cart_qml})
