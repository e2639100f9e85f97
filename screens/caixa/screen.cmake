# The cash register selection.
list(APPEND TARVIO_SCREEN_SOURCES caixa/CashRegisterViewModel.h caixa/CashRegisterViewModel.cpp)
list(APPEND TARVIO_SCREEN_QML caixa/CashRegisterScreen.qml caixa/CashRegisterButton.qml)
