# Install rules and packages: a .deb of the Linux build, a .zip of the
# Windows build, and a source package of what git tracks.
include(GNUInstallDirs)

set(WINTITLES_MAINTAINER "wintitles maintainers <maintainers@wintitles.example>")
set(CPACK_PACKAGE_NAME wintitles)
set(CPACK_PACKAGE_VENDOR "The wintitles maintainers")
set(CPACK_PACKAGE_CONTACT "${WINTITLES_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the titles of the top-level windows")
# Debian wants the lines of the long description at most 80 columns wide.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "wintitles writes the title of every top-level window of the desktop, one\n"
    "per line, then waits for one line on standard input. It lists X11 windows\n"
    "under any window manager, and on Wayland the windows of compositors that\n"
    "offer a list: the standard one, wlroots' (sway, labwc, Wayfire, Mir and\n"
    "others) or KWin's (KDE Plasma), and of GNOME Shell through the extension\n"
    "it installs.\n"
    "Titles come out as UTF-8 whatever their encoding, and at a terminal every\n"
    "control character is shown as a question mark.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/source_files.cmake)
set(CPACK_WINTITLES_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME wintitles-${PROJECT_VERSION})
# What git does not track, the build folders and .git among it, is left out
# by packaging/source_files.cmake, by paths anchored at the checkout: none
# here, where a pattern such as /build/ would leave out every file of a
# checkout in a folder of that name.
set(CPACK_SOURCE_IGNORE_FILES "")
# The same bytes from the same commit: the staged files' modes are set, and
# the archives that CPack packs in the order of the folders on disk, with
# the owner's ids, are packed again in name order (see packaging/).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/staged.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/packed.cmake)

if(WIN32)
  # The zip: the exe, and the README and licence as text with CR LF.
  configure_file(${PROJECT_SOURCE_DIR}/README.md README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS wintitles RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME wintitles-${PROJECT_VERSION}-win32)
else()
  # The man page carries the version; Debian wants it, and the changelog,
  # compressed without a time stamp.
  find_program(GZIP gzip REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/docs/wintitles.1.in wintitles.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in copyright.head @ONLY)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  file(READ ${CMAKE_CURRENT_BINARY_DIR}/copyright.head copyright)
  # The protocol descriptions in protocols/, whose generated code is built in.
  file(READ ${PROJECT_SOURCE_DIR}/packaging/copyright.tail protocols)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright "${copyright}${license}${protocols}")
  foreach(name wintitles.1 changelog)
    add_custom_command(OUTPUT ${name}.gz
        COMMAND ${GZIP} -9nc ${name} > ${name}.gz
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS wintitles.1.gz changelog.gz)

  # An installed program carries no debug information: strip it on every
  # install, not only with --strip.
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
  install(TARGETS wintitles RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/wintitles.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # KWin shows its window list only to a program that an installed desktop
  # file names by its absolute path, so the file is written at install
  # time, for the prefix installed to.
  install(CODE "
    set(WINTITLES_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wintitles\")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/wintitles.desktop.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${WINTITLES_ID}.desktop @ONLY)")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${WINTITLES_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The licence is the copyright file, where Debian looks for it.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright
                ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WINTITLES_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps names each linked library with the version it needs;
  # libsystemd, loaded only on GNOME, libwayland-client, loaded only on
  # Wayland (1.20 brought wl_proxy_marshal_flags), and libxcb, loaded only
  # where X11 is listed, are named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsystemd0, libwayland-client0 (>= 1.20), libxcb1")
endif()

include(CPack)
