# Hardened and reproducible builds.
#
# Every build compiles with the flags that Debian's dpkg-buildflags gives
# with hardening=+all (fortify, the strong stack protector, PIE, a read-only
# relocation table bound at start: -z relro -z now), with stack clash and
# control-flow protection besides, unless the one who builds gives flags of
# their own: CXXFLAGS (or CMAKE_CXX_FLAGS) for the compiler, LDFLAGS (or
# CMAKE_EXE_LINKER_FLAGS) for the link, which are then left as they are.
# KUBOMAT_HARDENING=OFF turns all of it off. Fortify needs an optimised
# build, and stays out of the sanitizer's and the fuzzers' builds, whose
# checks replace the C library's own.
#
# Whatever the flags, the paths of the source and build folders are mapped
# to "." in the objects (debugging information, file names in messages), so
# that two builds of the same tree in different folders give the same bytes.
option(KUBOMAT_HARDENING "Compile and link with the hardening flags" ON)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The last map given is tried first: the build folder may be inside the
  # source folder.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()

if(EMSCRIPTEN OR NOT KUBOMAT_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

if(CMAKE_CXX_FLAGS STREQUAL "")
  set(KUBOMAT_HARDENING_FLAGS -fstack-protector-strong -Wformat -Werror=format-security
                              -Wdate-time)
  # Not every target has these (control-flow protection is x86's).
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KUBOMAT_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      list(APPEND KUBOMAT_HARDENING_FLAGS ${flag})
    endif()
  endforeach()
  add_compile_options(${KUBOMAT_HARDENING_FLAGS})
  if(NOT KUBOMAT_SANITIZE AND NOT KUBOMAT_FUZZ)
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

if(CMAKE_EXE_LINKER_FLAGS STREQUAL "")
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
