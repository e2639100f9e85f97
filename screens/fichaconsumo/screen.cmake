# The consumption-slip screen: the list of open slips, the slip dialogs and selling on one slip.
list(APPEND TARVIO_SCREEN_SOURCES fichaconsumo/ConsumptionSlipViewModel.h fichaconsumo/ConsumptionSlipViewModel.cpp
  fichaconsumo/SlipMove.h fichaconsumo/SlipMove.cpp fichaconsumo/ConsumptionSlipOrders.cpp fichaconsumo/ConsumptionSlipSplit.cpp
  fichaconsumo/SlipSplit.h fichaconsumo/SlipSplit.cpp)
file(GLOB _ficha_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fichaconsumo/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_ficha_qml})
file(GLOB _ficha_icons RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fichaconsumo/icons/*.svg)
list(APPEND TARVIO_SCREEN_RESOURCES ${_ficha_icons})
