# The contingency sales kept on this terminal: waiting, sent and those needing attention; retry one.
list(APPEND TARVIO_SCREEN_SOURCES
  contingency/ContingencyListViewModel.h contingency/ContingencyListViewModel.cpp
)
list(APPEND TARVIO_SCREEN_QML contingency/ContingencyListDialog.qml)
