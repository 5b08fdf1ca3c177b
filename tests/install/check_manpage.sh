#!/bin/sh
# The manual page renders without a single warning, with groff on its own
# and through man, and says what it must.
#   check_manpage.sh <page> <program version>
set -u
. "$(dirname "$0")/common.sh"

page=$1
version=$2
[ -f "$page" ] || fail "no manual page at $page"
need groff man lexgrog
make_scratch

# All groff warnings, for the terminal devices that man uses.
for device in utf8 ascii; do
    LC_ALL=$(pick_locale) groff -man -T"$device" -ww -z "$page" 2>"$scratch/groff.$device.err" ||
        fail "groff -T$device failed: $(cat "$scratch/groff.$device.err")"
    [ -s "$scratch/groff.$device.err" ] &&
        fail "groff -T$device warns: $(cat "$scratch/groff.$device.err")"
done

render_with_man "$page" "$scratch/page.txt" "$scratch/man.err" ||
    fail "man -l failed: $(cat "$scratch/man.err")"
[ -s "$scratch/man.err" ] && fail "man -l warns: $(cat "$scratch/man.err")"

# The NAME line must be one that whatis and apropos can read.
whatis_line=$(lexgrog "$page") || fail "lexgrog cannot parse the NAME section"
case $whatis_line in
*'"kubomat - '*) ;;
*) fail "unexpected whatis entry: $whatis_line" ;;
esac

# Section 6, and the version of the program being built.
th=$(grep '^\.TH ' "$page") || fail "no .TH line"
case $th in
".TH KUBOMAT 6 "*"\"KUBOMAT $version\""*) ;;
*) fail "the .TH line does not give section 6 and version $version: $th" ;;
esac

for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS SCREENS TERMINAL SIGNALS \
               'EXIT STATUS' ENVIRONMENT FILES COPYRIGHT; do
    grep -qx "$heading" "$scratch/page.txt" || fail "the rendered page has no $heading section"
done

# The texts that the player sees and the exit statuses are documented.
for text in 'Lines Crushed:' 'Lines defeated:' '*CRASH!*  *BOOM!*  *BAM!*' \
            'Highscores (Not implemented!)' 'Start Game' 'Quit!' \
            'KUBOMAT Version 1.0' 'ERROR:' 'ESCDELAY' '129' '128+N' \
            '--help' '--version' 'standard error' 'MIT licence' '80x24'; do
    grep -qF -- "$text" "$scratch/page.txt" || fail "the rendered page does not mention \"$text\""
done

echo "manual page renders cleanly: $whatis_line"
