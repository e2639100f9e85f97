# The customer display: the station's choice of screen, and the window facing the customer that mirrors the sale.
list(APPEND TARVIO_SCREEN_SOURCES
  customerdisplay/CustomerFeed.h customerdisplay/CustomerFeed.cpp
  customerdisplay/CustomerDisplaySetting.h customerdisplay/CustomerDisplaySetting.cpp
  customerdisplay/CustomerDisplayViewModel.h customerdisplay/CustomerDisplayViewModel.cpp
  customerdisplay/CustomerDisplayWindow.h customerdisplay/CustomerDisplayWindow.cpp)
list(APPEND TARVIO_SCREEN_QML customerdisplay/CustomerDisplay.qml customerdisplay/CustomerDisplaySection.qml)
