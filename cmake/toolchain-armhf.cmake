# A cross build for Debian's armhf (cmake --preset armhf); see CrossLinux.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KUBOMAT_CROSS_ARCH armhf)
set(KUBOMAT_CROSS_TRIPLET arm-linux-gnueabihf)
set(KUBOMAT_CROSS_MULTIARCH arm-linux-gnueabihf)
set(KUBOMAT_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
