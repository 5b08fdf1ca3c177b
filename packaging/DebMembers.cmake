# Run by cpack once it has made the package (CPACK_POST_BUILD_SCRIPTS).
#
# A .deb is an ar archive whose members (debian-binary, control.tar.*,
# data.tar.*) record the mode their files had on disk, which follows the
# umask of the one who packages: under umask 002 they would be rw-rw-r--.
# Each member is given rw-r--r--, the mode under the usual umask 022, so
# that the same tree makes the same package whatever the umask. Only the
# members' headers change (ar headers are text of fixed width); dpkg reads
# no mode from them.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" total)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(offset 8)
  while(offset LESS total)
    # name (16), time (12), owner (6), group (6), mode (8, octal), size (10), "`\n"
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$" OR NOT mode MATCHES "^100[0-7][0-7][0-7] ")
      message(FATAL_ERROR "${package}: a member's header at byte ${offset} is not as expected")
    endif()
    if(NOT mode MATCHES "^100644 ")
      math(EXPR at "${offset} + 40")
      execute_process(
        COMMAND sh -c "printf 100644 | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc status=none"
                sh "${package}" ${at}
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "cannot set the mode of a member of ${package}")
      endif()
    endif()
    # Members start at even offsets.
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
