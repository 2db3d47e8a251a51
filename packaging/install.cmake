# Installation as Linux users expect it: the program and its command-line
# tool side by side (they share the settings file), its desktop entry and
# icon; and a Debian package built by CPack (cpack -G DEB in the build tree).
include(GNUInstallDirs)

install(TARGETS gsm-key-configurator gsm-key gsm-key-simulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/gsm-key-configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/gsm-key-configurator.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual pages (Russian) and the package's doc folder, compressed as
# Debian keeps them: /usr/share/man/man1/*.1.gz, /usr/share/doc/<package>/.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(GSMKEY_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)
set(GSMKEY_COMPRESSED)
foreach(source docs/man/gsm-key.1 docs/man/gsm-key-configurator.1 docs/man/gsm-key-simulator.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(out ${GSMKEY_PACKAGE_DOCS}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GSMKEY_PACKAGE_DOCS}
    COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/${source} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND GSMKEY_COMPRESSED ${out})
endforeach()
add_custom_target(package-docs ALL DEPENDS ${GSMKEY_COMPRESSED})
install(FILES ${GSMKEY_PACKAGE_DOCS}/gsm-key.1.gz ${GSMKEY_PACKAGE_DOCS}/gsm-key-configurator.1.gz
              ${GSMKEY_PACKAGE_DOCS}/gsm-key-simulator.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${GSMKEY_PACKAGE_DOCS}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gsm-key-configurator)

set(CPACK_PACKAGE_NAME "gsm-key-configurator")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator of a GSM relay key over a serial port or a GSM modem")
# The extended description of the package, a paragraph a line; CPack's DEB
# generator indents it as Debian's control file wants.
set(CPACK_PACKAGE_DESCRIPTION [=[
A GSM relay key is a small device with its own SIM card that opens a gate
or a door lock when an allowed number calls it. It keeps a list of
subscriber numbers with their apartments and a block of settings, and is
set up over a serial cable or, remotely, through a GSM modem that it joins
after an SMS.

This package holds three programs. gsm-key-configurator is the desktop
window (Qt 6): it reads and writes the key's number list and settings,
keeps number lists and backups in files, runs the same work over a fleet of
keys in turn, and writes new firmware through the key's bootloader.
gsm-key is its command-line tool for scripts: one job a run, such as
reading the list, syncing it with a spreadsheet file, a backup or a
restore, with exit statuses that say how the job ended.
gsm-key-simulator plays the key, the modem or the bootloader on a
pseudo-terminal, so that every function can be tried without hardware.]=])
set(CPACK_PACKAGE_CONTACT "GSM key configurator developers <support@example.invalid>")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps declares the Qt libraries the binaries link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Russian texts (file dialogs, context menus, message-box buttons).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Installed binaries carry no debugging symbols, as Debian's own do.
set(CPACK_STRIP_FILES ON)
include(CPack)
