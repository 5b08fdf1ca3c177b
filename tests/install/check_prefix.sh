#!/bin/sh
# cmake --install into a fresh prefix puts the program in bin/, or the
# folder KUBOMAT_INSTALL_PROGRAMDIR names (as the build made it; stripped
# with --strip), the manual page in share/man/man6, the
# licence in share/doc/kubomat, the desktop entry in share/applications and
# the AppStream metainfo in share/metainfo, and they work from there; the
# install manifest lists every file, so that removing those removes the
# install.
#   check_prefix.sh <cmake> <build dir> <manual page source> <LICENSE> <program dir>
set -u
. "$(dirname "$0")/common.sh"

cmake=$1
build=$2
page_source=$3
license=$4
program_dir=$5
make_scratch
prefix=$scratch/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"

program=$prefix/$program_dir/kubomat
[ -f "$program" ] || fail "no $program; installed: $(cd "$prefix" && find . -type f)"
[ -x "$program" ] || fail "$program is not executable"
# Stripped only when asked: a plain install keeps the symbol table (and the
# debugging information of a build that has it); --strip removes them.
if command -v readelf >/dev/null 2>&1; then
    readelf -S "$program" >"$scratch/sections.txt" || fail "readelf cannot read $program"
    grep -q '\.symtab' "$scratch/sections.txt" ||
        fail "a plain install stripped the program: $(cat "$scratch/sections.txt")"
    "$cmake" --install "$build" --prefix "$scratch/stripped" --strip >"$scratch/strip.log" 2>&1 ||
        fail "cmake --install --strip failed: $(cat "$scratch/strip.log")"
    readelf -S "$scratch/stripped/$program_dir/kubomat" >"$scratch/stripped.txt" ||
        fail "readelf cannot read the stripped program"
    grep -Eq '\.debug_info|\.symtab' "$scratch/stripped.txt" &&
        fail "cmake --install --strip did not strip: $(grep -E 'debug|symtab' "$scratch/stripped.txt")"
fi
check_copyright "$prefix/share/doc/kubomat/copyright" "$license"

if [ -f "$prefix/share/man/man6/kubomat.6.gz" ]; then
    page=$prefix/share/man/man6/kubomat.6.gz
    need gzip
    gzip -t "$page" || fail "$page is not a valid gzip file"
    gzip -dc "$page" >"$scratch/installed.6" || fail "cannot decompress $page"
elif [ -f "$prefix/share/man/man6/kubomat.6" ]; then
    page=$prefix/share/man/man6/kubomat.6
    cp "$page" "$scratch/installed.6"
else
    fail "no manual page in $prefix/share/man/man6; installed: $(cd "$prefix" && find . -type f)"
fi
cmp -s "$scratch/installed.6" "$page_source" ||
    fail "the installed manual page differs from $page_source"

# The installed page renders like the source page.
if command -v man >/dev/null 2>&1; then
    render_with_man "$page" "$scratch/installed.txt" "$scratch/installed.err" ||
        fail "man -l $page failed: $(cat "$scratch/installed.err")"
    [ -s "$scratch/installed.err" ] && fail "man -l $page warns: $(cat "$scratch/installed.err")"
    grep -q '^NAME$' "$scratch/installed.txt" || fail "man -l $page shows no NAME section"
fi

# With the program's folder on PATH, as the README asks, man finds the page.
if command -v man >/dev/null 2>&1; then
    found=$(env -u MANPATH PATH="$prefix/$program_dir:$PATH" man -w kubomat 2>&1) ||
        fail "man -w kubomat with $prefix/$program_dir on PATH found nothing: $found"
    [ "$found" = "$page" ] ||
        fail "man -w kubomat with $prefix/$program_dir on PATH found $found, not $page"
fi

# The installed program runs: without a terminal it says why on standard
# error and exits 1.
"$program" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt"
status=$?
[ "$status" -eq 1 ] || fail "$program without a terminal exited $status, not 1"
head -n 1 "$scratch/err.txt" | grep -q '^KUBOMAT Version 1\.0 - ' ||
    fail "$program did not print the version line; stderr: $(cat "$scratch/err.txt")"
grep -q '^ERROR: .' "$scratch/err.txt" ||
    fail "$program did not print an ERROR line; stderr: $(cat "$scratch/err.txt")"
[ -s "$scratch/out.txt" ] && fail "$program wrote to standard output: $(cat "$scratch/out.txt")"
"$program" --version >"$scratch/version.txt" 2>&1 ||
    fail "$program --version failed: $(cat "$scratch/version.txt")"
grep -qx 'KUBOMAT Version 1\.0 - .*' "$scratch/version.txt" ||
    fail "$program --version printed: $(cat "$scratch/version.txt")"

# The desktop entry and the metainfo are where menus and software centres
# look, and valid.
desktop=$prefix/share/applications/org.kubomat.kubomat.desktop
metainfo=$prefix/share/metainfo/org.kubomat.kubomat.metainfo.xml
[ -f "$desktop" ] || fail "no $desktop"
[ -f "$metainfo" ] || fail "no $metainfo"
if command -v desktop-file-validate >/dev/null 2>&1; then
    check_desktop_entry "$desktop"
fi
# The icon they name, in the hicolor theme: the drawing, and its pictures
# where the build could draw them.
[ -f "$prefix/share/icons/hicolor/scalable/apps/org.kubomat.kubomat.svg" ] ||
    fail "no scalable icon in $prefix/share/icons/hicolor"
if command -v rsvg-convert >/dev/null 2>&1; then
    for size in 48 64 128 256; do
        [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/org.kubomat.kubomat.png" ] ||
            fail "no ${size}x$size icon in $prefix/share/icons/hicolor"
    done
fi

# Removing what the manifest lists removes the install: no file is left.
# (The install again, since the stripped one above wrote the manifest last.)
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"
manifest=$build/install_manifest.txt
[ -f "$manifest" ] || fail "cmake --install wrote no $manifest"
grep -q "^$prefix/" "$manifest" || fail "$manifest is not of this install: $(cat "$manifest")"
xargs rm -f -- <"$manifest" || fail "removing what $manifest lists failed"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "files left after removing what the manifest lists: $left"

echo "installed $program and $page"
