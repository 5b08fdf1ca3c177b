# Install rules and packaging.
#
#   cmake --install <build> --prefix <dir>   puts the program (stripped) in
#                                            <dir>/bin, the manual page in
#                                            <dir>/share/man/man6 and the
#                                            licence in <dir>/share/doc/kubomat
#   cpack -G DEB   (in <build>)              makes kubomat_<version>_<arch>.deb
#                                            for /usr
include(GNUInstallDirs)

# Everything that belongs to the installed game is in this component; the
# package holds it and nothing else, whatever other install rules the build
# may pick up.
set(KUBOMAT_INSTALL_COMPONENT kubomat)

# The program goes to bin/, not to a games/ directory. GNUInstallDirs has no
# games directory, and a prefix install (/usr/local, a home directory) is
# expected to put programs on the ordinary PATH. Debian policy would put a
# game in /usr/games; the package follows the ordinary bin/ layout instead,
# like many packaged games, so /usr/bin/kubomat is found without games on
# the PATH. What does follow the games conventions is the manual page, which
# is in section 6.
#
# The installed program is stripped, with or without `cmake --install
# --strip`: nobody debugs the installed copy, and its debugging information
# would make it many times larger. The build's own copy keeps it.
install(CODE "set(KUBOMAT_DO_STRIP_BEFORE \"\${CMAKE_INSTALL_DO_STRIP}\")
              set(CMAKE_INSTALL_DO_STRIP TRUE)"
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
install(TARGETS kubomat
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
install(CODE "set(CMAKE_INSTALL_DO_STRIP \"\${KUBOMAT_DO_STRIP_BEFORE}\")"
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})

# The licence, as Debian wants it in every package: share/doc/kubomat/copyright
# in the machine-readable format, made from LICENSE (MIT, which Debian calls
# Expat) when the build is configured.
set(KUBOMAT_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KUBOMAT_LICENSE})
file(READ ${KUBOMAT_LICENSE} KUBOMAT_LICENSE_TEXT)
string(FIND "${KUBOMAT_LICENSE_TEXT}" "Permission is hereby granted" KUBOMAT_LICENSE_START)
if(KUBOMAT_LICENSE_START LESS 0)
  message(FATAL_ERROR "LICENSE does not hold the MIT licence's permission notice")
endif()
string(SUBSTRING "${KUBOMAT_LICENSE_TEXT}" ${KUBOMAT_LICENSE_START} -1 KUBOMAT_LICENSE_BODY)
string(STRIP "${KUBOMAT_LICENSE_BODY}" KUBOMAT_LICENSE_BODY)
# Each line of the text one space in, an empty line as " .".
string(REPLACE "\n\n" "\n.\n" KUBOMAT_LICENSE_BODY "${KUBOMAT_LICENSE_BODY}")
string(REPLACE "\n" "\n " KUBOMAT_LICENSE_BODY "${KUBOMAT_LICENSE_BODY}")
set(KUBOMAT_COPYRIGHT ${PROJECT_BINARY_DIR}/doc/copyright)
file(CONFIGURE OUTPUT ${KUBOMAT_COPYRIGHT} CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: KUBOMAT

Files: *
Copyright: 2026 the KUBOMAT developers
License: Expat

License: Expat
 ${KUBOMAT_LICENSE_BODY}
" @ONLY)
install(FILES ${KUBOMAT_COPYRIGHT}
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})

# The manual page is installed compressed, as Debian wants it in a package
# (man reads both forms). gzip -n keeps the name and time stamp of the source
# out of the file, so the same page always gives the same bytes.
set(KUBOMAT_MANPAGE ${PROJECT_SOURCE_DIR}/man/kubomat.6)
find_program(KUBOMAT_GZIP gzip)
if(KUBOMAT_GZIP)
  set(KUBOMAT_MANPAGE_GZ ${PROJECT_BINARY_DIR}/man/kubomat.6.gz)
  add_custom_command(
    OUTPUT ${KUBOMAT_MANPAGE_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${KUBOMAT_MANPAGE} ${PROJECT_BINARY_DIR}/man/kubomat.6
    COMMAND ${KUBOMAT_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/kubomat.6
    DEPENDS ${KUBOMAT_MANPAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(kubomat_manpage ALL DEPENDS ${KUBOMAT_MANPAGE_GZ})
  install(FILES ${KUBOMAT_MANPAGE_GZ}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
          COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
else()
  add_custom_target(kubomat_manpage)
  install(FILES ${KUBOMAT_MANPAGE}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
          COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
endif()

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kubomat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KUBOMAT developers")
set(CPACK_PACKAGE_CONTACT "KUBOMAT developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-blocks game for colour text terminals")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Shapes of four cells fall into a well 19 cells wide and 22 deep. Move\n"
    "and turn them so that they fill whole rows: every filled row is removed\n"
    "and counts one line. The game runs full-screen in a colour text terminal\n"
    "of at least 80 columns by 24 rows and is played with the arrow keys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};${KUBOMAT_INSTALL_COMPONENT};/")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KUBOMAT developers")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out by dpkg-shlibdeps (from dpkg-dev) from the shared
# libraries that the program links: the runtime packages, never -dev ones.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# kubomat_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
