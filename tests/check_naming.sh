#!/bin/sh
# The naming rule (.clang-tidy, readability-identifier-naming) over the
# product's sources: every file of src/ and console/ that this build compiles,
# as its compile_commands.json compiles it. The tests, benchmarks and fuzzers
# are not held to it. Any finding fails.
#   check_naming.sh CLANG_TIDY SOURCE_DIR BUILD_DIR [JOBS]
set -u
tidy=$1
source_dir=$2
build_dir=$3
jobs=${4:-4}

commands=$build_dir/compile_commands.json
if [ ! -r "$commands" ]; then
    echo "check_naming: no $commands (the build must export its compile commands)" >&2
    exit 1
fi

list=$(mktemp) || exit 1
out=$(mktemp) || exit 1
trap 'rm -f "$list" "$out"' EXIT

# One "file": line per translation unit; absolute paths, as CMake writes them.
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$commands" |
    grep -F -e "$source_dir/src/" -e "$source_dir/console/" | sort -u >"$list"
count=$(wc -l <"$list")
if [ "$count" -eq 0 ]; then
    echo "check_naming: no file of src/ or console/ in $commands" >&2
    exit 1
fi

# clang-tidy fails on a finding: the rule's WarningsAsErrors is '*'.
if xargs -P "$jobs" -n 4 "$tidy" --quiet --config-file="$source_dir/.clang-tidy" \
        -p "$build_dir" <"$list" >"$out" 2>&1; then
    echo "check_naming: $count files follow the naming rule"
    exit 0
fi
grep -v -e '^[0-9]* warnings\{0,1\} generated' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' "$out" >&2
echo "check_naming: the naming rule (.clang-tidy) is broken, above" >&2
exit 1
