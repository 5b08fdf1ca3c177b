# The release tarball: cmake --build <build> --target dist makes
# <build>/kubomat-<version>.tar.xz, the tree of one commit (HEAD, or the one
# KUBOMAT_DIST_COMMIT names) under kubomat-<version>/: the files git keeps,
# so no build folder, no node_modules and nothing uncommitted.
#
# The same commit gives the same bytes: every entry's time is
# SOURCE_DATE_EPOCH (from the environment; the commit's time if unset),
# owned by 0:0 with no names, rw-r--r-- or rwxr-xr-x, in the order of the
# names, in GNU tar's format, compressed by xz in one thread.
#
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<file> -DVERSION=<version> [-DCOMMIT=<commit>] -P Dist.cmake
foreach(variable SOURCE_DIR OUTPUT VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "Dist.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT COMMIT)
  set(COMMIT HEAD)
endif()
foreach(tool git tar xz)
  string(TOUPPER ${tool} name)
  find_program(KUBOMAT_${name} ${tool})
  if(NOT KUBOMAT_${name})
    message(FATAL_ERROR "The release tarball needs ${tool}, which is not installed")
  endif()
endforeach()

execute_process(COMMAND ${KUBOMAT_GIT} -C ${SOURCE_DIR} rev-parse --verify --quiet "${COMMIT}^{commit}"
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout with a commit ${COMMIT}: "
                      "the release tarball is made from one")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND ${KUBOMAT_GIT} -C ${SOURCE_DIR} log -1 --format=%ct ${commit}
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${epoch}\", not a number of seconds")
endif()

set(top kubomat-${VERSION})
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
set(work ${output_dir}/${top}.dist)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${KUBOMAT_GIT} -C ${SOURCE_DIR} archive --format=tar --prefix=${top}/ ${commit}
                COMMAND ${KUBOMAT_TAR} -x -f - -C ${work}
                RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "git archive of ${commit} failed: ${results}")
endif()
execute_process(COMMAND ${KUBOMAT_TAR} --create --file=- --directory=${work} --format=gnu
                        --sort=name --mtime=@${epoch} --owner=0 --group=0 --numeric-owner
                        --mode=u+rw,go+rX,go-w ${top}
                COMMAND ${KUBOMAT_XZ} -9 --threads=1 --stdout
                OUTPUT_FILE ${OUTPUT}.part
                RESULTS_VARIABLE results)
file(REMOVE_RECURSE ${work})
if(NOT results STREQUAL "0;0")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "making ${OUTPUT} failed: ${results}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "${OUTPUT}: commit ${commit}, times ${epoch}")
