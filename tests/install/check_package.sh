#!/bin/sh
# cpack makes a Debian package of the build that holds the program in
# /usr/bin and the manual page, and depends on runtime libraries only.
#   check_package.sh <cpack> <build dir> <source dir> <program version>
set -u
. "$(dirname "$0")/common.sh"

cpack=$1
build=$2
source_dir=$3
version=$4
need dpkg dpkg-deb dpkg-shlibdeps
make_scratch

config=$build/CPackConfig.cmake
[ -f "$config" ] || fail "no $config: is the build configured?"
arch=$(dpkg --print-architecture) || fail "dpkg --print-architecture failed"

# Package into the scratch directory: nothing is left behind in the source
# or build tree.
touch "$scratch/marker"
(cd "$scratch" && "$cpack" -G DEB --config "$config" -B "$scratch/out") >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
left=$(find "$source_dir" "$build" -maxdepth 1 -newer "$scratch/marker" \
    \( -name '*.deb' -o -name '_CPack_Packages' \) 2>/dev/null)
[ -z "$left" ] || fail "cpack left files behind: $left"

deb=$scratch/out/kubomat_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"

dpkg-deb -c "$deb" >"$scratch/contents.txt" || fail "dpkg-deb -c failed"
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/kubomat$' "$scratch/contents.txt" ||
    fail "no executable ./usr/bin/kubomat owned by root: $(cat "$scratch/contents.txt")"
grep -Eq ' \./usr/share/man/man6/kubomat\.6(\.gz)?$' "$scratch/contents.txt" ||
    fail "no manual page in ./usr/share/man/man6: $(cat "$scratch/contents.txt")"
grep -Eq '^-rw-r--r-- root/root .* \./usr/share/doc/kubomat/copyright$' "$scratch/contents.txt" ||
    fail "no ./usr/share/doc/kubomat/copyright: $(cat "$scratch/contents.txt")"
# Exactly these three files, with nothing of the build or the tests besides.
files=$(grep -v '^d' "$scratch/contents.txt" | sed 's/.* \.\//\//' | sort | tr '\n' ' ')
case $files in
'/usr/bin/kubomat /usr/share/doc/kubomat/copyright /usr/share/man/man6/kubomat.6 ' | \
'/usr/bin/kubomat /usr/share/doc/kubomat/copyright /usr/share/man/man6/kubomat.6.gz ') ;;
*) fail "unexpected files in the package: $files" ;;
esac

field() {
    dpkg-deb -f "$deb" "$1" || fail "dpkg-deb -f $1 failed"
}
[ "$(field Package)" = kubomat ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture), not $arch"
[ "$(field Section)" = games ] || fail "Section is $(field Section), not games"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

depends=$(field Depends)
[ -n "$depends" ] || fail "the package has no Depends"
printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$scratch/depends.txt"
# The program reads the terminal descriptions itself (from the database in
# ncurses-base, an essential package); a terminal library it links is a
# dependency of its own.
mkdir "$scratch/root" && dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x failed"
check_copyright "$scratch/root/usr/share/doc/kubomat/copyright" "$source_dir/LICENSE"
if command -v readelf >/dev/null 2>&1; then
    readelf -d "$scratch/root/usr/bin/kubomat" >"$scratch/dynamic.txt" ||
        fail "readelf cannot read the packaged program"
    grep -q 'NEEDED.*\[libc\.so\.6\]' "$scratch/dynamic.txt" ||
        fail "the packaged program does not link the C library: $(cat "$scratch/dynamic.txt")"
    for library in libtinfo libncursesw libncurses; do
        if grep -q "NEEDED.*\[$library\.so\.6\]" "$scratch/dynamic.txt"; then
            grep -qx "${library}6" "$scratch/depends.txt" ||
                fail "the program links $library.so.6 but Depends does not name ${library}6: $depends"
        fi
    done
    # A packaged program carries no debugging information.
    readelf -S "$scratch/root/usr/bin/kubomat" | grep -q '\.debug_info' &&
        fail "the packaged program is not stripped"
fi
grep -qx 'libc6' "$scratch/depends.txt" || fail "Depends does not name libc6: $depends"
grep -q -- '-dev$' "$scratch/depends.txt" && fail "Depends names a development package: $depends"

echo "$(basename "$deb"): Depends: $depends"
