#!/bin/sh
# The one list of Debian packages, scripts/dependencies, holds everything
# that the build looks for, in the section that needs it: what the game's
# own configuration asks for (the top CMakeLists.txt, console/, cmake/) in
# `play`, the rest in `play` or `test`. Checked twice, without a network:
#   - every find_package, pkg_check_modules and REQUIRED find_program call
#     in the tree maps to a package of the right section, and a call with no
#     known package fails the test, so that a new one cannot slip past;
#   - what cpack needs to make the Debian package is listed too;
#   - every file that this build's configuration found (compiler, tools,
#     libraries) belongs to a listed package, to one it brings along, or to
#     the base system.
#   check_dependencies.sh <source dir> <CMake cache of this build>
set -u
. "$(dirname "$0")/common.sh"

source_dir=$1
cache=$2
deps_list=$source_dir/scripts/dependencies
[ -f "$deps_list" ] || fail "no $deps_list"
need awk dpkg-query
make_scratch

# What the build looks for, and the package and section that bring it.
package_for() {
    case $1 in
    find_package:Curses) echo "libncurses-dev" ;;
    find_package:GTest) echo "libgtest-dev" ;;
    find_package:PkgConfig) echo "pkg-config" ;;
    find_package:benchmark) echo "libbenchmark-dev" ;;
    pkg_check_modules:vterm) echo "libvterm-dev" ;;
    find_program:node | find_program:nodejs) echo "nodejs" ;;
    *) return 1 ;;
    esac
}

# The calls, one "kind:name file" a line. A call may span lines: each file
# is read as one line, and comments are left out.
find "$source_dir" \( -name build -o -name 'build-*' -o -name node_modules -o -name .git \) -prune \
    -o \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print |
    while read -r file; do
        sed 's/#.*//' "$file" | tr '\n' ' ' |
            grep -oE '(find_package|pkg_check_modules|find_program)\([^)]*\)' |
            while read -r call; do
                kind=${call%%(*}
                set -- $(printf '%s\n' "$call" | sed 's/^[^(]*(//; s/)$//')
                case $kind in
                find_package) names=$1 ;;
                pkg_check_modules)
                    shift
                    names=$(for word in "$@"; do
                        case $word in REQUIRED | QUIET | QUIETLY | IMPORTED_TARGET | GLOBAL | NO_*) ;;
                        *) echo "$word" ;; esac
                    done) ;;
                find_program)
                    case " $* " in *' REQUIRED '*) ;; *) continue ;; esac
                    shift
                    [ "${1:-}" = NAMES ] && shift
                    names=$1 ;;
                esac
                for name in $names; do
                    printf '%s:%s %s\n' "$kind" "$name" "${file#"$source_dir"/}"
                done
            done
    done | sort -u >"$scratch/calls"

[ -s "$scratch/calls" ] || fail "found no find_package call in $source_dir"
grep -q '^find_package:GTest tests/CMakeLists.txt$' "$scratch/calls" ||
    fail "the tests' find_package(GTest) was not found: $(cat "$scratch/calls")"

listed_packages play >"$scratch/play"
listed_packages play test >"$scratch/all"
problems=""
while read -r call file; do
    package=$(package_for "$call") || {
        problems="$problems
$file: $call: no package known for it: add one to $deps_list and to package_for here"
        continue
    }
    case $file in
    CMakeLists.txt | console/* | cmake/*) section=play ;;
    *) section=all ;;
    esac
    grep -qxF "$package" "$scratch/$section" ||
        problems="$problems
$file: $call needs $package, which the list does not name (section: $section)"
done <"$scratch/calls"
[ -z "$problems" ] || fail "the list of packages is not complete:$problems"

# The package test: cpack works out Depends with dpkg-shlibdeps, and looks
# at the program with file first; neither is found at configure time.
if grep -Eq '^set\(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON\)' "$source_dir/cmake/Install.cmake"; then
    for tool in dpkg-dev file; do
        grep -qxF "$tool" "$scratch/all" ||
            fail "the Debian package is made with dpkg-shlibdeps, which needs $tool: it is not listed"
    done
fi

# The package test runs lintian, hardening-check (devscripts) and the
# validators of the desktop entry and the metainfo.
for tool in lintian devscripts desktop-file-utils appstream; do
    grep -qxF "$tool" "$scratch/all" || fail "the package test needs $tool: it is not listed"
done

# The play section never needs the test tools.
for test_only in libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev; do
    grep -qxF "$test_only" "$scratch/play" && fail "$test_only is in the play section"
done

# The files this build found.
[ -f "$cache" ] || fail "no CMake cache at $cache"
if ! cache_files_covered "$cache" play test >"$scratch/uncovered"; then
    fail "files the configuration found that the list does not bring:
$(cat "$scratch/uncovered")"
fi

echo "the list covers: $(cut -d' ' -f1 "$scratch/calls" | sort -u | tr '\n' ' ')"
