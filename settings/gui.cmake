# SPDX-License-Identifier: GPL-3.0-or-later
# The settings dialog and the folder browser over the network's file servers.
add_library(velmora_settings_gui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/prjEinstellungen.h ${CMAKE_CURRENT_LIST_DIR}/prjEinstellungen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FolderBrowser.h ${CMAKE_CURRENT_LIST_DIR}/FolderBrowser.cpp)
target_link_libraries(velmora_settings_gui PUBLIC velmora_settings velmora_directory_gui velmora_platform_gui
    Qt6::Widgets)
