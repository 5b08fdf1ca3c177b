# Hardened and reproducible builds.
#
# Every build compiles with the flags that Debian's dpkg-buildflags gives
# with hardening=+all (fortify, the strong stack protector, PIE, a read-only
# relocation table bound at start: -z relro -z now), with stack clash and
# control-flow protection besides, unless the one who builds gives flags of
# their own: CXXFLAGS (or CMAKE_CXX_FLAGS) for the compiler, LDFLAGS (or
# CMAKE_EXE_LINKER_FLAGS) for the link, which are then left as they are.
# Each flag beyond the strong stack protector is taken only where the
# target's compiler builds and links a program with it (kubomat_builds
# below): the linker's options differ between ELF and Windows' PE, and not
# every compiler can build every protection. KUBOMAT_HARDENING=OFF turns all
# of it off. Fortify needs an optimised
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

include(CheckCXXSourceCompiles)
include(CheckPIESupported)

# Whether a program built with these compiler and linker options comes out:
# compiled and linked for the real target, with a function whose stack frame
# spans many pages (what stack clash protection instruments) and a fortified
# string call. A flag the target's compiler rejects, ignores with a warning
# under -Werror, or crashes on (MinGW-w64's g++ on -fstack-clash-protection)
# is not taken. The answer is cached under `result`.
function(kubomat_builds result compile_flags link_options)
  set(CMAKE_REQUIRED_FLAGS "${compile_flags}")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${link_options})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <cstring>
    int look(const char* p, unsigned n) { return p[n % 65536]; }
    int deep(unsigned n, const char* text) {
        char page[65536];
        std::memset(page, static_cast<int>(n & 0x7F), sizeof page);
        char small[8];
        std::strcpy(small, n > 3 ? text : "x");
        return look(page, n) + small[0];
    }
    int main(int argc, char** argv) { return deep(static_cast<unsigned>(argc), argv[0]); }
  ]] ${result})
  string(JOIN " " tried ${compile_flags} ${link_options})
  string(STRIP "${tried}" tried)
  if(${result})
    message(STATUS "Hardening: ${tried}: taken")
  else()
    message(STATUS "Hardening: ${tried}: not built for this target")
  endif()
endfunction()

if(CMAKE_CXX_FLAGS STREQUAL "")
  set(KUBOMAT_HARDENING_FLAGS -fstack-protector-strong -Wformat -Werror=format-security
                              -Wdate-time)
  # Not every target has these (control-flow protection is x86's; MinGW-w64's
  # compiler cannot build stack clash protection for Windows' unwinding).
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KUBOMAT_BUILDS${flag}" has_flag)
    kubomat_builds(${has_flag} "-fstack-protector-strong ${flag}" "")
    if(${has_flag})
      list(APPEND KUBOMAT_HARDENING_FLAGS ${flag})
    endif()
  endforeach()
  add_compile_options(${KUBOMAT_HARDENING_FLAGS})
  # The link too, as the probe builds it: where the C library has no stack
  # guard of its own (MinGW-w64), the compiler then links the one it has.
  add_link_options(-fstack-protector-strong)
  if(NOT KUBOMAT_SANITIZE AND NOT KUBOMAT_FUZZ)
    # The C library's checked calls, where it has them (MinGW-w64 takes them
    # from the stack protector's library).
    kubomat_builds(KUBOMAT_BUILDS_FORTIFY "-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong" "")
    if(KUBOMAT_BUILDS_FORTIFY)
      add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

if(CMAKE_EXE_LINKER_FLAGS STREQUAL "")
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # ELF: a read-only relocation table bound at start. PE (Windows): address
  # space randomisation with high entropy and a stack and heap that cannot
  # run code.
  foreach(options "LINKER:-z,relro;LINKER:-z,now"
                  "LINKER:--dynamicbase;LINKER:--nxcompat;LINKER:--high-entropy-va")
    string(MAKE_C_IDENTIFIER "KUBOMAT_LINKS_${options}" has_options)
    kubomat_builds(${has_options} "" "${options}")
    if(${has_options})
      add_link_options(${options})
    endif()
  endforeach()
endif()
