# The libraries the tests and the benchmarks need, looked for all at once
# before anything is built, so that a build that lacks some says which, and
# how to build the game without them, instead of stopping at the first.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()
set(kubomat_missing "")
if(NOT PKG_CONFIG_FOUND)
  list(APPEND kubomat_missing "pkg-config (Debian: pkg-config)")
elseif(NOT VTERM_FOUND)
  list(APPEND kubomat_missing "libvterm (Debian: libvterm-dev)")
endif()
if(KUBOMAT_TESTS)
  find_package(GTest)
  if(NOT GTest_FOUND OR NOT TARGET GTest::gtest_main)
    list(APPEND kubomat_missing "GoogleTest (Debian: libgtest-dev and libgmock-dev)")
  endif()
  set(CURSES_NEED_NCURSES TRUE)
  set(CURSES_NEED_WIDE TRUE)
  find_package(Curses)
  if(NOT CURSES_FOUND)
    list(APPEND kubomat_missing "ncurses with wide characters (Debian: libncurses-dev)")
  endif()
endif()
if(kubomat_missing)
  list(JOIN kubomat_missing "\n  " kubomat_missing)
  message(FATAL_ERROR
          "The tests need libraries this machine lacks:\n  ${kubomat_missing}\n"
          "Install them (scripts/test-all installs what the tests need), or configure "
          "with -DKUBOMAT_TESTS=OFF to build the game alone.")
endif()
