#!/bin/sh
# The release tarball (the dist target's cmake/Dist.cmake) holds the files of
# the commit and nothing else, under kubomat-<version>/, owned by 0:0 with
# every time SOURCE_DATE_EPOCH; made twice, under different umasks, time
# zones and times, it has the same bytes.
#   check_dist.sh <cmake> <source dir> <version>
set -u
. "$(dirname "$0")/common.sh"

cmake=$1
source_dir=$2
version=$3
need git tar xz cmp
git -C "$source_dir" rev-parse --verify --quiet HEAD >/dev/null 2>&1 ||
    skip "$source_dir is not a git checkout"
make_scratch
top=kubomat-$version

dist() {
    "$cmake" "-DSOURCE_DIR=$source_dir" "-DOUTPUT=$1" "-DVERSION=$version" \
        -P "$source_dir/cmake/Dist.cmake" >"$1.log" 2>&1 || fail "making $1 failed: $(cat "$1.log")"
}
(umask 002 && TZ=Pacific/Kiritimati dist "$scratch/one.tar.xz")
sleep 1
(umask 022 && TZ=UTC dist "$scratch/two.tar.xz")
cmp "$scratch/one.tar.xz" "$scratch/two.tar.xz" >"$scratch/cmp.txt" 2>&1 ||
    fail "two runs gave different tarballs: $(cat "$scratch/cmp.txt")"
xz -t "$scratch/one.tar.xz" || fail "the tarball is not xz"

# The files of the commit, every one, and their folders.
git -C "$source_dir" ls-tree -r --name-only HEAD | sed "s|^|$top/|" | sort >"$scratch/want"
TZ=UTC tar -tvJf "$scratch/one.tar.xz" --full-time >"$scratch/list" || fail "tar cannot list it"
grep -v '^d' "$scratch/list" | awk '{print $6}' | sort >"$scratch/files"
cmp -s "$scratch/want" "$scratch/files" ||
    fail "the tarball's files are not the commit's: $(diff "$scratch/want" "$scratch/files" | head -n 20)"
grep -Eq '/(build|node_modules)/' "$scratch/files" && fail "a build or node_modules folder is in it"
grep -qx "$top/NEWS" "$scratch/files" || fail "no NEWS in the tarball"
# Owners, modes and times.
awk '$2 != "0/0" { print }' "$scratch/list" | grep . && fail "entries not owned by 0/0"
awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x|lrwxrwxrwx)$/ { print }' "$scratch/list" | grep . &&
    fail "entries with other modes"
epoch=$(git -C "$source_dir" log -1 --format=%ct HEAD)
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
awk -v s="$stamp" '$4 " " $5 != s { print }' "$scratch/list" | grep . &&
    fail "entries whose time is not the commit's, $stamp"

# SOURCE_DATE_EPOCH, where given, is every entry's time.
SOURCE_DATE_EPOCH=1700000000 dist "$scratch/epoch.tar.xz"
TZ=UTC tar -tvJf "$scratch/epoch.tar.xz" --full-time | awk '$4 " " $5 != "2023-11-14 22:13:20" { print }' |
    grep . && fail "with SOURCE_DATE_EPOCH=1700000000 some times are not 2023-11-14 22:13:20"
echo "$top.tar.xz: $(wc -l <"$scratch/files") files, $(wc -c <"$scratch/one.tar.xz") bytes, the same twice"
