# The payment screen and the sale finalisation the sale screens call.
list(APPEND TARVIO_SCREEN_SOURCES
  payment/PaymentRules.h payment/PaymentRules.cpp
  payment/PaymentViewModel.h payment/PaymentViewModel.cpp
  payment/SaleFinalizer.h payment/SaleFinalizer.cpp
  payment/PixQr.h payment/PixQr.cpp
)
list(APPEND TARVIO_SCREEN_QML payment/PaymentScreen.qml payment/PixPanel.qml)
