# What the Linux cross builds share (toolchain-i386.cmake,
# toolchain-arm64.cmake, toolchain-armhf.cmake set KUBOMAT_CROSS_TRIPLET,
# the GNU name of the target, KUBOMAT_CROSS_MULTIARCH, Debian's name of its
# library folder, and KUBOMAT_CROSS_QEMU, the user-mode emulator).
#
# The compiler is Debian's cross compiler (g++-<triplet>), with the target's
# C and C++ libraries in /usr/<triplet>. The other libraries the tests link
# are in KUBOMAT_SYSROOT (by default build/sysroot-<arch> of the source
# tree), the target's Debian packages unpacked there by scripts/cross-sysroot.
# Test programs run under qemu-user-static, which takes the target's dynamic
# loader and libraries from /usr/<triplet> and the sysroot's libraries from
# their own folders.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${KUBOMAT_CROSS_TRIPLET}-g++)

if(NOT KUBOMAT_SYSROOT)
  get_filename_component(KUBOMAT_SYSROOT
                         "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-${KUBOMAT_CROSS_ARCH}" ABSOLUTE)
endif()
set(KUBOMAT_SYSROOT "${KUBOMAT_SYSROOT}" CACHE PATH
    "The target's libraries beside the compiler's (scripts/cross-sysroot)")
# try_compile projects see the cache only through this.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KUBOMAT_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${KUBOMAT_SYSROOT} /usr/${KUBOMAT_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE ${KUBOMAT_CROSS_MULTIARCH})

# pkg-config reads the target's .pc files alone, and puts the sysroot
# before the paths they give.
set(ENV{PKG_CONFIG_LIBDIR}
    "${KUBOMAT_SYSROOT}/usr/lib/${KUBOMAT_CROSS_MULTIARCH}/pkgconfig:${KUBOMAT_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KUBOMAT_SYSROOT}")

# The sysroot's libraries name each other by their plain names (a linker
# script INPUT(libncursesw.so.6 -ltinfo), NEEDED entries).
set(kubomat_cross_libs
    "${KUBOMAT_SYSROOT}/usr/lib/${KUBOMAT_CROSS_MULTIARCH}:${KUBOMAT_SYSROOT}/lib/${KUBOMAT_CROSS_MULTIARCH}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-L${KUBOMAT_SYSROOT}/lib/${KUBOMAT_CROSS_MULTIARCH} -Wl,-rpath-link,${kubomat_cross_libs}")
# KUBOMAT_CROSS_STATIC: programs linked statically (as position-independent
# executables), the sysroot's static libraries found instead of its shared
# ones; see toolchain-i386.cmake.
# (The platform's files set the suffixes after this file: they are set
# again once the project has begun.)
if(KUBOMAT_CROSS_STATIC)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -static-pie")
  set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/CrossStatic.cmake)
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${KUBOMAT_CROSS_QEMU} -L /usr/${KUBOMAT_CROSS_TRIPLET} -E LD_LIBRARY_PATH=${kubomat_cross_libs})
