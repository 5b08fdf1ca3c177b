#!/bin/sh
# Two builds of the same tree, in two different folders (the build folder
# inside the source folder in one, beside it in the other) and at two
# different times, with the hardening flags and debugging information
# (RelWithDebInfo), install the same bytes: the program, unstripped, and
# every other file; and cpack makes the same package of them.
#   check_reproducible.sh <cmake> <cpack> <source dir>
set -u
. "$(dirname "$0")/common.sh"

cmake=$1
cpack=$2
source_dir=$3
need tar ninja cmp
make_scratch

# The tree as it stands (changes not yet committed included), without the
# builds, the version control or the browser tests' packages.
copy_tree() {
    mkdir -p "$1"
    (cd "$source_dir" && tar -cf - --exclude=./build --exclude='./build-*' --exclude=./out \
        --exclude=./.git --exclude=node_modules .) | (cd "$1" && tar -xf -) ||
        fail "cannot copy the source tree to $1"
}

# build <source> <build folder> <install prefix>
build() {
    mkdir -p "$2"
    "$cmake" -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUBOMAT_TESTS=OFF \
        "-DKUBOMAT_MAINTAINER=Pat Packager <pat@example.org>" >"$2.log" 2>&1 ||
        fail "configuring $1 in $2 failed: $(cat "$2.log")"
    "$cmake" --build "$2" --target kubomat kubomat_manpage kubomat_changelog kubomat_icons >>"$2.log" 2>&1 ||
        fail "building in $2 failed: $(cat "$2.log")"
    "$cmake" --install "$2" --prefix "$3" >>"$2.log" 2>&1 ||
        fail "installing from $2 failed: $(cat "$2.log")"
}

first=$scratch/one/kubomat
second=$scratch/a-second-folder/with/another/name
copy_tree "$first"
copy_tree "$second"
build "$first" "$first/build/release" "$scratch/prefix-one"
# A later second, for anything that would record the time.
sleep 1
build "$second" "$scratch/elsewhere" "$scratch/prefix-two"

program_one=$scratch/prefix-one/bin/kubomat
program_two=$scratch/prefix-two/bin/kubomat
[ -f "$program_one" ] && [ -f "$program_two" ] || fail "an install has no bin/kubomat"
if command -v readelf >/dev/null 2>&1; then
    readelf -S "$program_one" | grep -q '\.debug_info' ||
        fail "the program has no debugging information to compare"
fi
if ! cmp "$program_one" "$program_two" >"$scratch/cmp.txt" 2>&1; then
    message="the two builds installed different programs: $(cat "$scratch/cmp.txt")"
    if command -v readelf >/dev/null 2>&1; then
        readelf -p .debug_str -p .debug_line_str "$program_one" 2>/dev/null |
            grep -F -e "$scratch" | head -n 5 >"$scratch/paths.txt"
        [ -s "$scratch/paths.txt" ] && message="$message; paths in it: $(cat "$scratch/paths.txt")"
    fi
    fail "$message"
fi
# Nothing of the folders is in the program.
grep -qF "$scratch" "$program_one" && fail "the program holds the path of its build: $scratch"
(cd "$scratch/prefix-one" && find . -type f | sort) >"$scratch/files-one"
(cd "$scratch/prefix-two" && find . -type f | sort) >"$scratch/files-two"
cmp -s "$scratch/files-one" "$scratch/files-two" ||
    fail "the two installs hold different files: $(diff "$scratch/files-one" "$scratch/files-two")"
while read -r file; do
    cmp -s "$scratch/prefix-one/$file" "$scratch/prefix-two/$file" ||
        fail "the two installs differ in $file"
done <"$scratch/files-one"

# The packages too, where cpack can make them here. The copies are not git
# checkouts, so the time of the last commit, which the packaging takes for
# the files' times in a checkout, is given as a packager gives it.
if command -v dpkg-shlibdeps >/dev/null 2>&1 && command -v file >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=1798156800
    export SOURCE_DATE_EPOCH
    for dir in "$first/build/release" "$scratch/elsewhere"; do
        (cd "$scratch" && "$cpack" -G DEB --config "$dir/CPackConfig.cmake" -B "$dir/package") \
            >"$dir/cpack.log" 2>&1 || fail "cpack in $dir failed: $(cat "$dir/cpack.log")"
    done
    cmp "$first/build/release/package/"*.deb "$scratch/elsewhere/package/"*.deb \
        >"$scratch/cmp.txt" 2>&1 || fail "the two packages differ: $(cat "$scratch/cmp.txt")"
    echo "the same program ($(wc -c <"$program_one") bytes) and the same package from both builds"
else
    echo "the same program ($(wc -c <"$program_one") bytes) from both builds"
fi
