# A cross build for Debian's i386 (cmake --preset i386); see CrossLinux.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KUBOMAT_CROSS_ARCH i386)
set(KUBOMAT_CROSS_TRIPLET i686-linux-gnu)
set(KUBOMAT_CROSS_MULTIARCH i386-linux-gnu)
set(KUBOMAT_CROSS_QEMU qemu-i386-static)
# qemu-user 7.2 (Debian 12) hangs the child of a fork in a dynamically
# linked i386 program, in the C library's fork before it returns; a static
# one forks as it should. The tests fork, so they are linked statically.
set(KUBOMAT_CROSS_STATIC ON)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
