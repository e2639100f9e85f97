# The application shell: services for QML, start-up and routing, the window, banner and splash.
list(APPEND TARVIO_SCREEN_SOURCES
  shell/AppContext.h shell/AppContext.cpp
  shell/AppShell.h shell/AppShell.cpp
)
list(APPEND TARVIO_SCREEN_QML
  shell/Main.qml shell/ShellView.qml shell/ConnectionBanner.qml shell/SplashScreen.qml
  shell/UnavailableScreen.qml
)
