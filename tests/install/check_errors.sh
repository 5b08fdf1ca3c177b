#!/bin/sh
# Every reason the terminal layer can give for not starting (the text after
# "ERROR: ", status 1) is documented: in the manual page's EXIT STATUS and
# in the README's troubleshooting table. The reasons are read from the
# source, so that a new or reworded one fails here until both say it.
#   check_errors.sh <source dir>
set -u
. "$(dirname "$0")/common.sh"

source_dir=$1
page=$source_dir/man/kubomat.6
readme=$source_dir/README.md
need groff awk
make_scratch

# The string literals of each `error = ...;` statement of the terminal
# layer, one a line, spaces and a closing colon trimmed; pieces too short
# to say anything (" has ") are left out.
# The page's and the Windows console's back ends are left out: neither is
# the installed program's (the README's "Windows" gives the latter's).
find "$source_dir/console" \( -path "$source_dir/console/web" -o -path "$source_dir/console/windows" \) \
    -prune -o -name '*.cpp' -print |
    sort | while read -r file; do
        awk '/[^=!<>]error = / { statement = 1 }
             statement { print }
             statement && /;/ { statement = 0 }' "$file"
    done | grep -o '"[^"]*"' | sed 's/^"//; s/"$//; s/^ *//; s/[ :]*$//' |
    awk 'length($0) >= 8' | sort -u >"$scratch/reasons"
[ -s "$scratch/reasons" ] || fail "found no error reasons in $source_dir/console"
grep -qx 'standard input and output must be a terminal' "$scratch/reasons" ||
    fail "the reason for a missing terminal was not found: $(cat "$scratch/reasons")"

# The texts to search, each on one line with single spaces: the page as
# printed, without hyphenation, and the README.
LC_ALL=C groff -man -Tascii -rLL=300n -rHY=0 "$page" 2>/dev/null | sed 's/.\x08//g' |
    tr -s ' \n' '  ' >"$scratch/page.txt"
sed -n 's/.*EXIT STATUS//p' "$scratch/page.txt" | sed 's/ ENVIRONMENT .*//' >"$scratch/exit.txt"
[ -s "$scratch/exit.txt" ] || fail "the page has no EXIT STATUS section"
sed -n '/^## Troubleshooting/,/^## /p' "$readme" | tr -s ' \n' '  ' >"$scratch/readme.txt"
[ -s "$scratch/readme.txt" ] || fail "the README has no Troubleshooting section"

missing=""
while read -r reason; do
    grep -qF -- "$reason" "$scratch/exit.txt" ||
        missing="$missing
the manual page's EXIT STATUS does not give: $reason"
    grep -qF -- "$reason" "$scratch/readme.txt" ||
        missing="$missing
the README's troubleshooting table does not give: $reason"
done <"$scratch/reasons"
[ -z "$missing" ] || fail "undocumented start-up errors:$missing"

echo "every start-up error is documented: $(wc -l <"$scratch/reasons") texts"
