# Read by cpack when it runs (CPACK_PROJECT_CONFIG_FILE), so that what is
# asked at packaging time counts, not what was asked at configure time.

if(CPACK_GENERATOR STREQUAL "DEB")
  # A Debian package names its maintainer, with an address.
  if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
    message(FATAL_ERROR
            "The package needs a maintainer: configure the build with "
            "-DKUBOMAT_MAINTAINER=\"Name <address>\", then run cpack again")
  endif()
  # DEB_BUILD_OPTIONS=nostrip keeps the debugging information (for a
  # package of debugging symbols, or to debug the installed program).
  if("$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ \t,])nostrip([ \t,]|$)")
    set(CPACK_STRIP_FILES OFF)
  endif()
endif()

# The same tree gives the same package: the files' times in it are those of
# the last commit (SOURCE_DATE_EPOCH, which cpack honours), unless the one
# who packages sets SOURCE_DATE_EPOCH. Outside a git checkout they are the
# files' own.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(KUBOMAT_GIT git)
  if(KUBOMAT_GIT)
    execute_process(COMMAND ${KUBOMAT_GIT} -C ${CPACK_KUBOMAT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE KUBOMAT_COMMIT_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE KUBOMAT_GIT_FAILED)
    if(NOT KUBOMAT_GIT_FAILED AND KUBOMAT_COMMIT_TIME MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${KUBOMAT_COMMIT_TIME})
    endif()
  endif()
endif()
