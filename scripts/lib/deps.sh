# Debian packages from scripts/dependencies: which are needed, which are
# missing, and installing those. Sourced by scripts/play, scripts/test-all
# and .ci/run, so that the three read one list.
#
#   deps_install NAME SECTION...   installs what the sections need and this
#                                  machine lacks; NAME prefixes its messages
#
# The list has one package a line: its section (play, test), its name, and
# optionally a command whose presence on PATH makes the package unneeded.
# Packages are asked of dpkg-query and installed with apt-get (through sudo
# when not run as root), both looked up on PATH.

deps_list="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/dependencies"

# The packages that the sections name, less those whose command is present.
deps_needed() {
    local section package command
    while read -r section package command _; do
        case "$section" in '' | '#'*) continue ;; esac
        local wanted=0 s
        for s in "$@"; do [ "$s" = "$section" ] && wanted=1; done
        [ "$wanted" -eq 1 ] || continue
        if [ -n "$command" ] && command -v "$command" >/dev/null 2>&1; then continue; fi
        printf '%s\n' "$package"
    done <"$deps_list"
}

# Of the packages given, those that dpkg does not have installed.
deps_missing() {
    [ $# -gt 0 ] || return 0
    # dpkg-query fails for a package it has never heard of, and still
    # answers for the others.
    local installed
    installed=$({ dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null || true; } |
        awk '$2 ~ /^.i/ { print $1 }')
    # A here-string, not a pipe: under pipefail a failure of the pipe's
    # writing side (grep -q leaves early) would count as "missing".
    local package
    for package in "$@"; do
        grep -qxF -- "$package" <<<"$installed" || printf '%s\n' "$package"
    done
}

deps_install() {
    local name=$1
    shift
    local needed missing
    mapfile -t needed < <(deps_needed "$@")
    mapfile -t missing < <(deps_missing "${needed[@]}")
    [ ${#missing[@]} -gt 0 ] || return 0

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "$name: these Debian packages are missing: ${missing[*]}" >&2
        echo "$name: there is no apt-get here: install them, or what stands for them, by hand" >&2
        return 1
    fi
    local -a as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "$name: these Debian packages are missing: ${missing[*]}" >&2
            echo "$name: run this as root, or install sudo, to install them" >&2
            return 1
        fi
        # Without a terminal to ask on, sudo fails rather than waits.
        if [ -t 0 ]; then as_root=(sudo); else as_root=(sudo -n); fi
    fi
    echo "$name: installing the Debian packages this machine lacks: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}
