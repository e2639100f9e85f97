# The login screen.
list(APPEND TARVIO_SCREEN_SOURCES login/LoginViewModel.h login/LoginViewModel.cpp)
list(APPEND TARVIO_SCREEN_QML login/LoginScreen.qml)
