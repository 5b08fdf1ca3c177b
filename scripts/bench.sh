#!/usr/bin/env bash
# Builds the benchmarks (the "bench" preset: an optimised build in
# build/bench) and runs them: the engine on the headless console, then the
# real program in a pseudo-terminal, which prints the table of figures and
# targets. Extra arguments go to the pseudo-terminal benchmark (--quick for a
# shorter run, --term NAME for another terminal type). KUBOMAT_BENCH_DIR names
# another build folder with the same settings as the preset.
set -euo pipefail

cd "$(dirname "$0")/.."
dir=${KUBOMAT_BENCH_DIR:-build/bench}
if [ "$dir" = build/bench ]; then
    cmake --preset bench >/dev/null
else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKUBOMAT_BENCH=ON \
        -DKUBOMAT_TESTS=OFF >/dev/null
fi
cmake --build "$dir"

echo
echo "== Engine on the headless console (virtual time) =="
"$dir"/bench/kubomat_engine_bench --benchmark_min_time=0.2

echo
echo "== Bytes per update: the terminal writer against the curses library's doupdate =="
writer_status=0
"$dir"/bench/kubomat_writer_compare xterm-256color screen-256color linux xterm vt100 ansi \
    || writer_status=$?

echo
echo "== The program in a pseudo-terminal =="
status=0
"$dir"/bench/kubomat_pty_bench "$@" || status=$?
case $status in
    0) echo "All targets met." ;;
    1) echo "Some targets missed (marked NO)." ;;
    *) echo "The pseudo-terminal benchmark could not measure everything." ;;
esac
if [ "$writer_status" -ne 0 ]; then
    echo "The writer missed a byte target (marked NO above)."
    [ "$status" -eq 0 ] && status=1
fi
exit "$status"
