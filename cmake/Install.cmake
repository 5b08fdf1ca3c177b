# Install rules and packaging.
#
#   cmake --install <build> --prefix <dir>   puts the program in <dir>/bin,
#                                            the manual page in
#                                            <dir>/share/man/man6, the
#                                            licence in <dir>/share/doc/kubomat,
#                                            the desktop entry in
#                                            <dir>/share/applications and the
#                                            AppStream metainfo in
#                                            <dir>/share/metainfo; --strip
#                                            strips the program
#   cpack -G DEB   (in <build>)              makes kubomat_<version>_<arch>.deb
#                                            for /usr, the program in
#                                            /usr/games; needs the maintainer
#                                            (-DKUBOMAT_MAINTAINER="Name <address>")
include(GNUInstallDirs)

# Everything that belongs to the installed game is in this component; the
# package holds it and nothing else, whatever other install rules the build
# may pick up.
set(KUBOMAT_INSTALL_COMPONENT kubomat)

# Where the program goes, under the prefix. A prefix install (/usr/local, a
# home directory) puts it in bin/, on the ordinary PATH. The Debian package
# puts it in games/, as Debian's policy has it for games: the package's
# configuration gives the install script KUBOMAT_PACKAGE_PROGRAM_DIR when
# cpack runs it (CPACK_CUSTOM_INSTALL_VARIABLES), so the one build serves
# both. KUBOMAT_INSTALL_PROGRAMDIR moves the prefix install's program (to
# games, say); the package's is always games/.
set(KUBOMAT_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where a prefix install puts the program, under the prefix (the Debian package: games)")
install(CODE "if(DEFINED KUBOMAT_PACKAGE_PROGRAM_DIR)
                set(KUBOMAT_PROGRAM_DIR \"\${KUBOMAT_PACKAGE_PROGRAM_DIR}\")
              else()
                set(KUBOMAT_PROGRAM_DIR \"${KUBOMAT_INSTALL_PROGRAMDIR}\")
              endif()"
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
# Stripped only when asked: `cmake --install --strip`, and the package
# (unless DEB_BUILD_OPTIONS holds nostrip, as for a package of debugging
# symbols). A plain install keeps what the build put in.
install(TARGETS kubomat
        RUNTIME DESTINATION "\${KUBOMAT_PROGRAM_DIR}"
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
# A stripped program also loses the compilers' notes (.comment), as
# Debian's own packaging tools strip them.
if(CMAKE_STRIP)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
                  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${KUBOMAT_PROGRAM_DIR}/kubomat\"
                                  RESULT_VARIABLE failed)
                  if(failed)
                    message(FATAL_ERROR \"cannot strip the notes of the program\")
                  endif()
                endif()"
          COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
endif()

# The desktop entry and the AppStream metainfo, so that menus and software
# centres list the game (it runs in a terminal: Terminal=true).
set(KUBOMAT_APP_ID org.kubomat.kubomat)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KUBOMAT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KUBOMAT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})

# The icon that the desktop entry and the metainfo name, in the hicolor
# theme: the drawing itself (scalable) and pictures of the sizes menus use,
# made from it when the program is built by rsvg-convert (librsvg2-bin),
# whose pictures hold no time or path: the same drawing gives the same
# bytes. They are drawn where a package is made (KUBOMAT_MAINTAINER given)
# or the tests are built, unless KUBOMAT_ICON_PICTURES says otherwise; a
# build only to play installs the drawing alone, and does not need
# rsvg-convert.
if(KUBOMAT_MAINTAINER OR KUBOMAT_TESTS)
  set(kubomat_pictures_default ON)
else()
  set(kubomat_pictures_default OFF)
endif()
option(KUBOMAT_ICON_PICTURES "Draw the icon's pictures of the hicolor sizes (rsvg-convert)"
       ${kubomat_pictures_default})
set(KUBOMAT_ICON ${PROJECT_SOURCE_DIR}/packaging/${KUBOMAT_APP_ID}.svg)
install(FILES ${KUBOMAT_ICON}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
if(KUBOMAT_ICON_PICTURES)
  find_program(KUBOMAT_RSVG_CONVERT rsvg-convert)
  if(NOT KUBOMAT_RSVG_CONVERT)
    message(FATAL_ERROR "The icon's pictures are drawn by rsvg-convert (Debian: librsvg2-bin), "
                        "which is not installed; -DKUBOMAT_ICON_PICTURES=OFF installs the "
                        "icon's drawing alone")
  endif()
endif()
if(KUBOMAT_ICON_PICTURES)
  set(kubomat_icon_pictures "")
  foreach(size 48 64 128 256)
    set(picture ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${KUBOMAT_APP_ID}.png)
    add_custom_command(
      OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${KUBOMAT_RSVG_CONVERT} --width=${size} --height=${size} --format=png
              --output=${picture} ${KUBOMAT_ICON}
      DEPENDS ${KUBOMAT_ICON}
      COMMENT "Drawing the ${size}x${size} icon"
      VERBATIM)
    list(APPEND kubomat_icon_pictures ${picture})
    install(FILES ${picture}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
  endforeach()
  add_custom_target(kubomat_icons ALL DEPENDS ${kubomat_icon_pictures})
else()
  add_custom_target(kubomat_icons)
endif()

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

# The manual page and the changelog are installed compressed, as Debian
# wants them in a package (man and zless read both forms). gzip -n keeps the
# name and time stamp of the source out of the file, so the same text always
# gives the same bytes.
find_program(KUBOMAT_GZIP gzip)
# kubomat_compressed(<target> <source> <destination folder> <installed name>)
function(kubomat_compressed target source destination name)
  if(KUBOMAT_GZIP)
    set(plain ${PROJECT_BINARY_DIR}/${target}/${name})
    add_custom_command(
      OUTPUT ${plain}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/${target}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
      COMMAND ${KUBOMAT_GZIP} -9 -n -f ${plain}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${plain}.gz)
    install(FILES ${plain}.gz DESTINATION ${destination}
            COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
  else()
    add_custom_target(${target})
    install(FILES ${source} DESTINATION ${destination} RENAME ${name}
            COMPONENT ${KUBOMAT_INSTALL_COMPONENT})
  endif()
endfunction()

kubomat_compressed(kubomat_manpage ${PROJECT_SOURCE_DIR}/man/kubomat.6
                   ${CMAKE_INSTALL_MANDIR}/man6 kubomat.6)

# The package's maintainer, "Name <address>", given when the build is
# configured: the Maintainer of the package and the signature of its
# changelog. Only the package needs it.
set(KUBOMAT_MAINTAINER "" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\" (cpack -G DEB needs it)")
if(KUBOMAT_MAINTAINER)
  if(NOT KUBOMAT_MAINTAINER MATCHES "^[^<>@,]*[^<>@, ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
    message(FATAL_ERROR
            "KUBOMAT_MAINTAINER is \"${KUBOMAT_MAINTAINER}\", not \"Name <address>\"")
  endif()
  # The changelog, in Debian's format, signed by the maintainer; its dates
  # are in the file, so it gives the same bytes at every build.
  set(KUBOMAT_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${KUBOMAT_CHANGELOG} @ONLY)
  kubomat_compressed(kubomat_changelog ${KUBOMAT_CHANGELOG} ${CMAKE_INSTALL_DOCDIR} changelog)
endif()

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kubomat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KUBOMAT developers")
set(CPACK_PACKAGE_CONTACT "${KUBOMAT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-blocks game for colour text terminals")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Shapes of four cells fall into a well 19 cells wide and 22 deep. Move\n"
    "and turn them so that they fill whole rows: every filled row is removed\n"
    "and counts one line. The game runs full-screen in a colour text terminal\n"
    "of at least 80 columns by 24 rows and is played with the arrow keys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_CUSTOM_INSTALL_VARIABLES KUBOMAT_PACKAGE_PROGRAM_DIR=games)
# Stripped, unless DEB_BUILD_OPTIONS holds nostrip when cpack runs (read
# then, by packaging/CPackOptions.cmake).
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackOptions.cmake)
set(CPACK_KUBOMAT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};${KUBOMAT_INSTALL_COMPONENT};/")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KUBOMAT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out by dpkg-shlibdeps (from dpkg-dev) from the shared
# libraries that the program links: the runtime packages, never -dev ones.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's folders are rwxr-xr-x, as Debian wants them, whatever the
# umask of the one who packages (under umask 002 they would be group-writable).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# And the archive's own members, rw-r--r--.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/DebMembers.cmake)
# kubomat_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
