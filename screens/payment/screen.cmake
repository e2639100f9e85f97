# The payment screen, the sale finalisation and (from completion/) the sale completion dialog.
list(APPEND TARVIO_SCREEN_SOURCES
  payment/PaymentRules.h payment/PaymentRules.cpp
  payment/PaymentText.h payment/PaymentText.cpp
  payment/PaymentViewModel.h payment/PaymentViewModel.cpp
  payment/SaleFinalizer.h payment/SaleFinalizer.cpp
)
