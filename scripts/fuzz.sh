#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: build/fuzz, clang) and runs
# each of them for a bounded time, starting from a copy of its seed corpus in
# fuzz/corpus, so the repository is left as it is.
#
#   scripts/fuzz.sh [SECONDS [LIBFUZZER-OPTION...]]
#
# SECONDS per fuzzer comes from the first argument, else from FUZZ_SECONDS,
# else 60. Further arguments go to every fuzzer (for example -jobs=4 or
# -max_len=4096). Inputs that make a fuzzer fail are kept in
# build/fuzz/artifacts/<fuzzer>/; the script then exits with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz.sh: the time per fuzzer must be a whole number of seconds, not '$seconds'" >&2
    exit 2
fi

cmake --preset fuzz
cmake --build --preset fuzz

build=build/fuzz
work="$(mktemp -d "$PWD/$build/run.XXXXXX")"
trap 'rm -rf "$work"' EXIT

status=0
for name in keydecoder engine writer terminfo; do
    corpus="$work/$name"
    artifacts="$PWD/$build/artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    cp -R "fuzz/corpus/$name/." "$corpus/"
    case "$name" in
        engine | writer) limits=(-max_len=2048) ;;
        terminfo) limits=(-max_len=16384) ;;
        *) limits=() ;;
    esac
    echo "fuzz.sh: fuzz_$name for ${seconds} s"
    if "$build/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" -timeout=30 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "${limits[@]}" "$@" \
        >"$work/$name.log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' \
            "$work/$name.log" | sed "s/^/fuzz.sh: $name: /"
    else
        status=1
        tail -n 60 "$work/$name.log"
        echo "fuzz.sh: fuzz_$name FAILED; the input is in $artifacts/" >&2
        echo "fuzz.sh: run it again with: $build/fuzz/fuzz_$name <input>" >&2
    fi
done

if [ "$status" -eq 0 ]; then
    echo "fuzz.sh: no fuzzer found a fault"
fi
exit "$status"
