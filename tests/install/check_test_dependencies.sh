#!/bin/sh
# A build whose machine lacks the tests' libraries stops when it is
# configured, naming each library that is missing with its Debian package
# and saying that -DKUBOMAT_TESTS=OFF builds the game alone; configured so,
# it needs none of them. Here libvterm is hidden from pkg-config and
# GoogleTest from find_package.
#   check_test_dependencies.sh <cmake> <source dir>
set -u
. "$(dirname "$0")/common.sh"

cmake=$1
source_dir=$2
need ninja
make_scratch

configure() {
    name=$1
    shift
    PKG_CONFIG_LIBDIR=$scratch/nowhere PKG_CONFIG_PATH='' \
        "$cmake" -S "$source_dir" -B "$scratch/$name" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        "$@" >"$scratch/$name.log" 2>&1
}

configure missing && fail "configuring without libvterm and GoogleTest succeeded"
for word in 'libvterm-dev' 'libgtest-dev' 'libgmock-dev' '-DKUBOMAT_TESTS=OFF'; do
    grep -qF -- "$word" "$scratch/missing.log" ||
        fail "the message does not say \"$word\": $(cat "$scratch/missing.log")"
done
grep -q 'libncurses-dev' "$scratch/missing.log" &&
    fail "the message names the terminal library, which is there: $(cat "$scratch/missing.log")"

configure alone -DKUBOMAT_TESTS=OFF ||
    fail "configuring the game alone without the test libraries failed: $(cat "$scratch/alone.log")"
echo "without libvterm and GoogleTest:"
sed -n '/CMake Error/,/build the game alone/p' "$scratch/missing.log"
