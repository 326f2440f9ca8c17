# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules and the Debian package (cpack -G DEB). With the default prefix /usr:
#   /usr/bin/velmora
#   /usr/share/applications/velmora.desktop, /usr/share/icons/hicolor/scalable/apps/velmora.svg
#   /etc/velmora/Velmora.ini, /etc/velmora/velmora-client.json   the configuration the program finds
#   /usr/share/velmora/demo/demo-network.json                     the demo school it is seeded from
#   /usr/share/doc/velmora/examples/                              both configuration files as shipped
#   /usr/share/doc/velmora/help/index.html                        the manual
#   /usr/share/man/man1/velmora.1, velmora-cli.1                  the man pages
#   /usr/share/bash-completion/completions/velmora-cli            the command line's completion
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_demo ${CMAKE_SOURCE_DIR}/platform/network/embedded/demo)
set(_config_dir ${CMAKE_INSTALL_FULL_SYSCONFDIR}/velmora)
set(_demo_dir ${CMAKE_INSTALL_FULL_DATADIR}/velmora/demo)
set(_doc_dir ${CMAKE_INSTALL_FULL_DATADIR}/doc/velmora)

install(TARGETS velmora velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The shipped client configuration runs the demo school, its state in each user's home; the seed
# is named relative to the configuration so that an installation below another root holds together.
file(RELATIVE_PATH VELMORA_DEMO_SEED ${_config_dir} ${_demo_dir}/demo-network.json)
configure_file(${_pkg}/velmora-client.json.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/velmora-client.json @ONLY)
set(_config_files ${_demo}/Velmora.ini ${CMAKE_CURRENT_BINARY_DIR}/packaging/velmora-client.json)
install(FILES ${_config_files} DESTINATION ${_config_dir})
install(FILES ${_demo}/demo-network.json DESTINATION ${_demo_dir})
install(FILES ${_config_files} DESTINATION ${_doc_dir}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${_doc_dir} RENAME copyright)
# The manual (F1 in the window), the man pages and the command line's bash completion.
install(FILES ${_pkg}/help/index.html DESTINATION ${_doc_dir}/help)
install(FILES ${_pkg}/man/velmora.1 ${_pkg}/man/velmora-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg}/completion/velmora-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The files in /etc are the school's: dpkg keeps an administrator's changes on upgrade.
set(_conffiles "")
foreach(_file IN LISTS _config_files)
    get_filename_component(_name ${_file} NAME)
    string(APPEND _conffiles "${_config_dir}/${_name}\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles "${_conffiles}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <maintainers@users.noreply.c-seed-c35c154b.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Projektverwaltung für Schulnetze / project administration for school networks
Velmora verwaltet Projekte im Schulnetz: eine Gruppe im Verzeichnis, einen Projektordner mit
Rechten und Speicherbegrenzung, einen Besitzer und Mitglieder aus den Klassen. Es legt Projekte
an, ändert und löscht sie, druckt und exportiert Projekt- und Mitgliederlisten. Das Paket bringt
ein Beispielnetz mit, mit dem das Programm sofort startet.
.
Velmora manages projects on a school network: a directory group, a project folder with rights
and a space limit, an owner and members picked from the classes. It creates, changes and deletes
projects and prints and exports project and member lists (German user interface). The package
ships a demo network the program starts on out of the box.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles)
# Dependencies from the libraries the program links; the list below is Debian 12's, for machines
# without dpkg-shlibdeps (package dpkg-dev).
find_program(VELMORA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELMORA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), libsqlite3-0 (>= 3.7), libldap-2.5-0 (>= 2.5), libxlsxwriter4 (>= 1.1.4), libzip4 (>= 1.7)")
endif()
# Qt's own dialogs speak German only with Debian's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
