# Helpers shared by the install test scripts (sourced, not run).

# Prints a message on standard error and ends the test as failed.
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}

# Ends the test as skipped (ctest maps exit status 77 to "Skipped").
skip() {
    printf 'SKIP: %s\n' "$*" >&2
    exit 77
}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
}

# A scratch directory of this test's own, removed when the script ends.
make_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/kubomat-install.XXXXXX") || fail "mktemp failed"
    trap 'rm -rf "$scratch"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# A UTF-8 locale for man and groff, if the system has one; the C locale
# otherwise.
pick_locale() {
    for candidate in C.UTF-8 C.utf8 en_US.UTF-8 en_US.utf8; do
        if locale -a 2>/dev/null | grep -qx "$candidate"; then
            printf '%s\n' "$candidate"
            return
        fi
    done
    printf 'C\n'
}

# Renders the manual page $1 with man at 80 columns into $2, its diagnostics
# into $3.
render_with_man() {
    LC_ALL=$(pick_locale) MANWIDTH=80 MANPAGER=cat PAGER=cat \
        man --warnings=all -l "$1" >"$2" 2>"$3"
}

# The packages that the given sections of the dependency list $deps_list
# name, one a line, whether or not the command that can stand for one is
# present.
listed_packages() {
    awk -v sections=" $* " '$1 !~ /^#/ && NF >= 2 && index(sections, " " $1 " ") { print $2 }' \
        "$deps_list"
}

# The installed packages that the packages on standard input bring with
# them, these included: Depends and Pre-Depends followed to the end, every
# alternative taken.
with_dependencies() {
    sort -u >"$scratch/closure"
    cp "$scratch/closure" "$scratch/frontier"
    while [ -s "$scratch/frontier" ]; do
        # shellcheck disable=SC2046
        dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' $(cat "$scratch/frontier") 2>/dev/null |
            tr ',|' '\n\n' | sed 's/([^)]*)//g; s/:any//; s/[[:space:]]//g' | grep -v '^$' |
            sort -u >"$scratch/next"
        comm -13 "$scratch/closure" "$scratch/next" >"$scratch/frontier"
        sort -u "$scratch/closure" "$scratch/frontier" -o "$scratch/closure"
    done
    cat "$scratch/closure"
}

# The packages that own the file $1, one a line. Where the path itself is
# nobody's, its real path (a link of the alternatives system) or the same
# file under / rather than /usr (a package that predates the merged /usr
# records /bin/gzip for /usr/bin/gzip) may be somebody's.
owners() {
    _real=$(readlink -f "$1")
    for _path in "$1" "$_real" "${1#/usr}" "${_real#/usr}"; do
        if dpkg-query -S "$_path" >"$scratch/owner" 2>/dev/null; then
            sed 's/: .*//' "$scratch/owner" | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u
            return
        fi
    done
}

# Whether package $1 is part of every Debian system: essential, or of the
# required priority.
base_system() {
    case $(dpkg-query -W -f='${Essential} ${Priority}' "$1" 2>/dev/null) in
    yes* | *required) return 0 ;;
    esac
    return 1
}

# Every file that the CMake cache $1 found (compiler, tools, libraries, the
# folders of package configurations) belongs to a package of the sections
# $2... of the list, to one that these bring with them, or to the base
# system. Prints what is not, one line each, and fails if anything is not.
cache_files_covered() {
    _cache=$1
    shift
    listed_packages "$@" | with_dependencies >"$scratch/covered"
    grep -E '^[^#/][^:]*:(FILEPATH=/|PATH=/)' "$_cache" |
        grep -Ev '^CMAKE_INSTALL_|_INCLUDE_PATH:|_INCLUDE_DIR:' |
        sed 's/^[^=]*=//' | sort -u >"$scratch/found"
    _uncovered=0
    while read -r _file; do
        [ -e "$_file" ] || continue
        owners "$_file" >"$scratch/owners"
        if [ ! -s "$scratch/owners" ]; then
            printf '%s belongs to no package\n' "$_file"
            _uncovered=1
            continue
        fi
        _covered=0
        while read -r _owner; do
            if grep -qxF "$_owner" "$scratch/covered" || base_system "$_owner"; then _covered=1; fi
        done <"$scratch/owners"
        if [ "$_covered" -eq 0 ]; then
            printf '%s comes from %s, which the list does not bring\n' "$_file" \
                "$(tr '\n' ' ' <"$scratch/owners")"
            _uncovered=1
        fi
    done <"$scratch/found"
    return "$_uncovered"
}

# The desktop entry $1 passes desktop-file-validate without a word: no
# error, no warning, no hint.
check_desktop_entry() {
    desktop-file-validate "$1" >"$scratch/desktop.txt" 2>&1 ||
        fail "desktop-file-validate: $(cat "$scratch/desktop.txt")"
    if [ -s "$scratch/desktop.txt" ]; then
        fail "desktop-file-validate: $(cat "$scratch/desktop.txt")"
    fi
}

# The file $1 is a copyright file in Debian's machine-readable format whose
# one licence is the text of $2 (MIT, which Debian calls Expat): the format
# line first, one Files paragraph for everything, and the licence's text,
# one space in, an empty line as " .", the same as in $2 from its
# permission notice on.
check_copyright() {
    [ -f "$1" ] || fail "no copyright file $1"
    [ "$(head -n 1 "$1")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "$1 does not begin with the format line: $(head -n 1 "$1")"
    grep -qx 'Files: \*' "$1" || fail "$1 has no 'Files: *' paragraph"
    grep -qx 'Copyright: 2026 the KUBOMAT developers' "$1" || fail "$1 names no copyright holder"
    [ "$(grep -c '^License: Expat$' "$1")" -eq 2 ] ||
        fail "$1 does not name the Expat licence in its Files paragraph and give its text"
    # Every line is a field, a continuation (one space in) or a paragraph break.
    grep -Evq '^([A-Z][A-Za-z-]*: .*| .+|)$' "$1" && fail "$1 has lines outside the format: $(grep -Ev '^([A-Z][A-Za-z-]*: .*| .+|)$' "$1")"
    sed -n '/^License: Expat$/,$p' "$1" | sed '1,/^License: Expat$/d' | sed -n '/^ /p' |
        sed 's/^ //; s/^\.$//' >"$scratch/licence-text"
    sed -n '/^Permission is hereby granted/,$p' "$2" >"$scratch/licence-source"
    cmp -s "$scratch/licence-text" "$scratch/licence-source" ||
        fail "the licence in $1 is not the text of $2"
}
