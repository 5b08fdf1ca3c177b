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
