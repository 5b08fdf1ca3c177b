# A cross build for Debian's arm64 (cmake --preset arm64); see CrossLinux.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KUBOMAT_CROSS_ARCH arm64)
set(KUBOMAT_CROSS_TRIPLET aarch64-linux-gnu)
set(KUBOMAT_CROSS_MULTIARCH aarch64-linux-gnu)
set(KUBOMAT_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
