# The consumption-slip screen: the list of open slips, the slip dialogs and selling on one slip.
list(APPEND TARVIO_SCREEN_SOURCES slips/ConsumptionSlipViewModel.h slips/ConsumptionSlipViewModel.cpp
  slips/SlipMove.h slips/SlipMove.cpp slips/ConsumptionSlipOrders.cpp slips/ConsumptionSlipSplit.cpp
  slips/SlipSplit.h slips/SlipSplit.cpp)
file(GLOB _ficha_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/slips/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_ficha_qml})
file(GLOB _ficha_icons RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/slips/icons/*.svg)
list(APPEND TARVIO_SCREEN_RESOURCES ${_ficha_icons})
