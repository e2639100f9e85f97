# The cash register selection.
list(APPEND TARVIO_SCREEN_SOURCES registers/CashRegisterViewModel.h registers/CashRegisterViewModel.cpp)
list(APPEND TARVIO_SCREEN_QML registers/CashRegisterScreen.qml registers/CashRegisterButton.qml)
