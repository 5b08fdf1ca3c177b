#!/bin/sh
# On a machine without tmux and GNU screen the end-to-end tests that run the
# program in them are skipped, each with the reason, and none fails: run
# here with a PATH that has every other command of this one and not those.
#   check_without_tmux.sh <end-to-end test program>
set -u
e2e=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kubomat-no-tmux.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
old_ifs=$IFS
IFS=:
for dir in $PATH; do
    [ -d "$dir" ] || continue
    for tool in "$dir"/*; do
        name=${tool##*/}
        case $name in tmux | screen) continue ;; esac
        [ -x "$tool" ] && [ ! -e "$scratch/bin/$name" ] && ln -s "$tool" "$scratch/bin/$name"
    done
done
IFS=$old_ifs

# Suites that need tmux (one of them GNU screen too), and one that needs
# neither, which must still pass.
filter='KubomatMenu*:KubomatGame*:TmuxHarness.*:StoppedGame.*:NoAlternateScreen.*:CaptureText.*'
PATH=$scratch/bin "$e2e" --gtest_filter="$filter" >"$scratch/out.txt" 2>&1
status=$?
fail() {
    printf 'FAIL: %s\n' "$1" >&2
    cat "$scratch/out.txt" >&2
    exit 1
}
[ "$status" -eq 0 ] || fail "the tests without tmux exited $status"
grep -q 'FAILED' "$scratch/out.txt" && fail "a test failed without tmux"
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$scratch/out.txt")
skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:/\1/p' "$scratch/out.txt")
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\./\1/p' "$scratch/out.txt")
[ -n "$ran" ] && [ -n "$skipped" ] && [ -n "$passed" ] || fail "no counts in the output"
[ "$passed" -gt 0 ] || fail "the tests that need no tmux did not run"
[ $((skipped + passed)) -eq "$ran" ] || fail "$ran ran, $skipped skipped, $passed passed"
grep -q 'tmux is not installed' "$scratch/out.txt" || fail "no skip names tmux"
echo "without tmux: $skipped skipped with the reason, $passed passed"
