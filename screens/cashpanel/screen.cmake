# The cash panel: balance, composition and recent movements of the register, entries and withdrawals.
list(APPEND TARVIO_SCREEN_SOURCES
  cashpanel/CashAmount.h
  cashpanel/CashBalancePanelViewModel.h cashpanel/CashBalancePanelViewModel.cpp
  cashpanel/CashMovementDialogViewModel.h cashpanel/CashMovementDialogViewModel.cpp)
file(GLOB _cashpanel_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cashpanel/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_cashpanel_qml})
file(GLOB _cashpanel_icons RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cashpanel/icons/*.svg)
list(APPEND TARVIO_SCREEN_RESOURCES ${_cashpanel_icons})
