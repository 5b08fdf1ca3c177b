#!/bin/sh
# Makes (make) or removes (remove) the wine prefix that the Windows tests
# run in: a fresh one for each test run, so that no earlier run's state and
# no user's ~/.wine are used.
#
#   wine_prefix.sh make|remove <prefix>
set -eu
action=$1
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
command -v wine >/dev/null || { echo "wine is not installed (Debian: wine, wine64)" >&2; exit 1; }
case $action in
    make)
        rm -rf "$prefix"
        mkdir -p "$prefix"
        # No window system: wine's first start must not ask for one. A
        # first start that fails (wine's own server still going away from
        # an earlier run) is tried once more before its words are shown.
        log="$prefix.log"
        for try in 1 2; do
            if DISPLAY= wine wineboot --init >"$log" 2>&1 && wineserver --wait &&
                test -d "$prefix/drive_c"; then
                rm -f "$log"
                exit 0
            fi
            wineserver --kill >/dev/null 2>&1 || true
            sleep 2
        done
        echo "wine made no prefix in $prefix:" >&2
        cat "$log" >&2
        exit 1
        ;;
    remove)
        wineserver --kill >/dev/null 2>&1 || true
        rm -rf "$prefix"
        ;;
    *)
        echo "usage: wine_prefix.sh make|remove <prefix>" >&2
        exit 2
        ;;
esac
