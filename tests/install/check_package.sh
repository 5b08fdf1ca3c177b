#!/bin/sh
# cpack makes a Debian package that lintian passes without an error or a
# warning: the program, hardened and stripped, in /usr/games, the manual
# page, the licence, the changelog, the desktop entry and the metainfo, and
# it depends on runtime libraries only. Without a maintainer cpack refuses,
# naming KUBOMAT_MAINTAINER; with DEB_BUILD_OPTIONS=nostrip the program keeps
# its symbols.
#   check_package.sh <cmake> <cpack> <build dir> <source dir> <program version>
set -u
. "$(dirname "$0")/common.sh"

cmake=$1
cpack=$2
build=$3
source_dir=$4
version=$5
need dpkg dpkg-deb dpkg-shlibdeps readelf lintian hardening-check desktop-file-validate \
    appstreamcli dpkg-parsechangelog rsvg-convert file
make_scratch

arch=$(dpkg --print-architecture) || fail "dpkg --print-architecture failed"

# Without a maintainer there is no package, and the message says what to set.
if ! grep -q '^KUBOMAT_MAINTAINER:STRING=.' "$build/CMakeCache.txt"; then
    (cd "$scratch" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/none") \
        >"$scratch/none.log" 2>&1 && fail "cpack made a package without a maintainer"
    grep -q 'KUBOMAT_MAINTAINER' "$scratch/none.log" ||
        fail "cpack without a maintainer does not name KUBOMAT_MAINTAINER: $(cat "$scratch/none.log")"
    [ -e "$scratch/none/kubomat_${version}_${arch}.deb" ] &&
        fail "cpack left a package without a maintainer"
fi

# A build of the game alone, as a packager configures it.
maintainer='Pat Packager <pat@example.org>'
pkg_build=$scratch/build
"$cmake" -S "$source_dir" -B "$pkg_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKUBOMAT_TESTS=OFF "-DKUBOMAT_MAINTAINER=$maintainer" >"$scratch/configure.log" 2>&1 ||
    fail "configuring with a maintainer failed: $(cat "$scratch/configure.log")"
"$cmake" --build "$pkg_build" >"$scratch/build.log" 2>&1 ||
    fail "the build failed: $(cat "$scratch/build.log")"

# Package into the scratch directory: nothing is left behind in the source
# or build tree.
touch "$scratch/marker"
package() {
    (cd "$scratch" && "$cpack" -G DEB --config "$pkg_build/CPackConfig.cmake" -B "$1") \
        >"$scratch/cpack.log" 2>&1 || fail "cpack failed: $(cat "$scratch/cpack.log")"
}
(umask 022 && package "$scratch/out") || fail "cpack under umask 022 failed"
left=$(find "$source_dir" "$build" -maxdepth 1 -newer "$scratch/marker" \
    \( -name '*.deb' -o -name '_CPack_Packages' \) 2>/dev/null)
[ -z "$left" ] || fail "cpack left files behind: $left"

deb=$scratch/out/kubomat_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"

# lintian, with the informational and pedantic tags: not one tag.
lint() {
    lintian --no-cfg -I --pedantic "$1" >"$scratch/lintian.txt" 2>&1
    grep -Eq '^[A-Z]: ' "$scratch/lintian.txt" && fail "lintian on $(basename "$1"): $(cat "$scratch/lintian.txt")"
}
lint "$deb"

# The package does not follow the packager's umask: made under umask 002 it
# has the same bytes (folders rwxr-xr-x, the archive's members rw-r--r--)
# and lintian passes it.
(umask 002 && package "$scratch/umask002") || fail "cpack under umask 002 failed"
cmp "$deb" "$scratch/umask002/$(basename "$deb")" >"$scratch/umask.txt" 2>&1 ||
    fail "the package made under umask 002 differs from the one under umask 022: $(cat "$scratch/umask.txt")"
lint "$scratch/umask002/$(basename "$deb")"

dpkg-deb -c "$deb" >"$scratch/contents.txt" || fail "dpkg-deb -c failed"
grep -Eq '^-rwxr-xr-x root/root .* \./usr/games/kubomat$' "$scratch/contents.txt" ||
    fail "no executable ./usr/games/kubomat owned by root: $(cat "$scratch/contents.txt")"
# Exactly these files, with nothing of the build or the tests besides.
files=$(grep -v '^d' "$scratch/contents.txt" | sed 's/.* \.\//\//' | sort | tr '\n' ' ')
want='/usr/games/kubomat /usr/share/applications/org.kubomat.kubomat.desktop '
want="$want/usr/share/doc/kubomat/changelog.gz /usr/share/doc/kubomat/copyright "
for size in 128x128 256x256 48x48 64x64; do
    want="$want/usr/share/icons/hicolor/$size/apps/org.kubomat.kubomat.png "
done
want="$want/usr/share/icons/hicolor/scalable/apps/org.kubomat.kubomat.svg "
want="$want/usr/share/man/man6/kubomat.6.gz /usr/share/metainfo/org.kubomat.kubomat.metainfo.xml "
[ "$files" = "$want" ] || fail "unexpected files in the package: $files"
grep -v '^d' "$scratch/contents.txt" | grep -v ' \./usr/games/kubomat$' |
    grep -v '^-rw-r--r-- root/root ' && fail "a file that is not rw-r--r-- root/root"

field() {
    dpkg-deb -f "$deb" "$1" || fail "dpkg-deb -f $1 failed"
}
[ "$(field Package)" = kubomat ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture), not $arch"
[ "$(field Section)" = games ] || fail "Section is $(field Section), not games"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"

depends=$(field Depends)
[ -n "$depends" ] || fail "the package has no Depends"
printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$scratch/depends.txt"
grep -qx 'libc6' "$scratch/depends.txt" || fail "Depends does not name libc6: $depends"
grep -q -- '-dev$' "$scratch/depends.txt" && fail "Depends names a development package: $depends"

root=$scratch/root
mkdir "$root" && dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
program=$root/usr/games/kubomat
check_copyright "$root/usr/share/doc/kubomat/copyright" "$source_dir/LICENSE"

# The program: linked as Depends says, stripped, hardened.
readelf -d "$program" >"$scratch/dynamic.txt" || fail "readelf cannot read the packaged program"
grep -q 'NEEDED.*\[libc\.so\.6\]' "$scratch/dynamic.txt" ||
    fail "the packaged program does not link the C library: $(cat "$scratch/dynamic.txt")"
# The program reads the terminal descriptions itself (from the database in
# ncurses-base, an essential package); a terminal library it links is a
# dependency of its own.
for library in libtinfo libncursesw libncurses; do
    if grep -q "NEEDED.*\[$library\.so\.6\]" "$scratch/dynamic.txt"; then
        grep -qx "${library}6" "$scratch/depends.txt" ||
            fail "the program links $library.so.6 but Depends does not name ${library}6: $depends"
    fi
done
readelf -S "$program" | grep -Eq '\.debug_info|\.symtab' && fail "the packaged program is not stripped"
# Control-flow protection cannot show: the C library's start files lack its mark.
hardening-check --nocfprotection "$program" >"$scratch/hardening.txt" 2>&1 ||
    fail "hardening-check: $(cat "$scratch/hardening.txt")"

# The changelog: Debian's format, of this version, compressed without a name
# or time stamp (gzip -n: the header's flags and time are zero).
changelog=$root/usr/share/doc/kubomat/changelog.gz
gzip -dc "$changelog" >"$scratch/changelog" || fail "$changelog is not gzip"
[ "$(od -An -tx1 -j3 -N5 "$changelog" | tr -d ' \n')" = 0000000000 ] ||
    fail "$changelog has a name or a time stamp in its header (gzip -n)"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's last version is not $version: $(cat "$scratch/changelog")"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Maintainer)" = "$maintainer" ] ||
    fail "the changelog is not signed by the maintainer: $(cat "$scratch/changelog")"

check_desktop_entry "$root/usr/share/applications/org.kubomat.kubomat.desktop"
grep -qx 'Terminal=true' "$root/usr/share/applications/org.kubomat.kubomat.desktop" ||
    fail "the desktop entry does not run the game in a terminal"
grep -Eqx 'Categories=(.*;)?Game;.*' "$root/usr/share/applications/org.kubomat.kubomat.desktop" ||
    fail "the desktop entry is not in the Game category"
appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/org.kubomat.kubomat.metainfo.xml" \
    >"$scratch/metainfo.txt" 2>&1 || fail "appstreamcli validate: $(cat "$scratch/metainfo.txt")"
grep -Eq '^[EWIP]: ' "$scratch/metainfo.txt" && fail "appstreamcli validate: $(cat "$scratch/metainfo.txt")"
# The icon that both name, in each of its sizes: the pictures are of the
# size their folder says.
grep -qx 'Icon=org.kubomat.kubomat' "$root/usr/share/applications/org.kubomat.kubomat.desktop" ||
    fail "the desktop entry names no icon org.kubomat.kubomat"
# Its metadata under the licence the copyright file gives every file (MIT,
# which Debian calls Expat).
grep -q '<metadata_license>MIT</metadata_license>' \
    "$root/usr/share/metainfo/org.kubomat.kubomat.metainfo.xml" ||
    fail "the metainfo's metadata licence is not the MIT licence of the copyright file"
grep -q '<icon type="stock">org.kubomat.kubomat</icon>' \
    "$root/usr/share/metainfo/org.kubomat.kubomat.metainfo.xml" || fail "the metainfo names no stock icon"
for size in 48 64 128 256; do
    picture=$root/usr/share/icons/hicolor/${size}x$size/apps/org.kubomat.kubomat.png
    file "$picture" | grep -q "PNG image data, $size x $size," ||
        fail "$picture is not a $size x $size picture: $(file "$picture")"
done

# DEB_BUILD_OPTIONS=nostrip: the same package, its program unstripped.
DEB_BUILD_OPTIONS="parallel=2 nostrip" package "$scratch/nostrip"
mkdir "$scratch/nostrip/root" &&
    dpkg-deb -x "$scratch/nostrip/kubomat_${version}_${arch}.deb" "$scratch/nostrip/root" ||
    fail "dpkg-deb -x of the nostrip package failed"
readelf -S "$scratch/nostrip/root/usr/games/kubomat" | grep -q '\.symtab' ||
    fail "with DEB_BUILD_OPTIONS=nostrip the program was stripped"

echo "$(basename "$deb"): Depends: $depends"
cat "$scratch/hardening.txt"
