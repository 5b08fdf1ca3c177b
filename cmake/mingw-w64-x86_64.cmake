# Cross-builds the Windows program (kubomat.exe) with Debian's MinGW-w64
# (g++-mingw-w64-x86-64), for 64-bit Windows:
#
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=<this file>)
#
# The programs it builds run here under wine, which is how ctest runs the
# tests of this build (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kubomat_mingw x86_64-w64-mingw32)
# The POSIX-threads flavour of the compiler: the full C++ thread library.
set(CMAKE_C_COMPILER ${kubomat_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kubomat_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kubomat_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kubomat_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KUBOMAT_WINE NAMES wine)
if(KUBOMAT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KUBOMAT_WINE})
endif()
