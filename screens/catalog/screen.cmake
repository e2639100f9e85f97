# Product catalogue views: groups, product grid and cards, search box, pictures.
list(APPEND TARVIO_SCREEN_SOURCES
  catalog/PictureRule.h catalog/PictureRule.cpp
  catalog/PictureStore.h catalog/PictureStore.cpp
  catalog/Quantidade.h catalog/Quantidade.cpp
  catalog/ProductListModel.h catalog/ProductListModel.cpp
  catalog/ProductSearchViewModel.h catalog/ProductSearchViewModel.cpp)
file(GLOB _catalog_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalog/*.qml)
list(APPEND TARVIO_SCREEN_QML ${_catalog_qml})
file(GLOB _catalog_icons RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalog/icons/*.svg)
list(APPEND TARVIO_SCREEN_RESOURCES ${_catalog_icons})
