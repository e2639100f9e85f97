# The contingency sales kept on this terminal: waiting, sent and those needing attention; retry one.
list(APPEND TARVIO_SCREEN_SOURCES
  contingencia/ContingencyListViewModel.h contingencia/ContingencyListViewModel.cpp
)
list(APPEND TARVIO_SCREEN_QML contingencia/ContingencyListDialog.qml)
