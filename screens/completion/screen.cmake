# The sale completion dialog: totals of the finished sale, vouchers and receipt, print settings.
list(APPEND TARVIO_SCREEN_SOURCES
  completion/SaleCompletionViewModel.h completion/SaleCompletionViewModel.cpp
  completion/SaleCompletionModel.h completion/SaleCompletionModel.cpp
  completion/SegundaViaViewModel.h completion/SegundaViaViewModel.cpp
)
list(APPEND TARVIO_SCREEN_QML completion/SaleCompletionDialog.qml completion/SegundaViaDialog.qml)
list(APPEND TARVIO_SCREEN_LIBS tarvio_printing)
