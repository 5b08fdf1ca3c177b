# A static cross build (CrossLinux.cmake) links the static libraries. The
# wide terminal library's static archive leaves its terminfo half to
# libtinfo, which FindCurses looks for only as tinfow: it is named here.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_library(CURSES_EXTRA_LIBRARY tinfo)
