#!/usr/bin/env bash
# Builds the benchmarks (the "bench" preset: an optimised build in
# build/bench) and runs them: the engine on the headless console, then the
# real program in a pseudo-terminal, which prints the table of figures and
# targets. Extra arguments go to the pseudo-terminal benchmark (--quick for a
# shorter run, --term NAME for another terminal type).
set -euo pipefail

cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench

echo
echo "== Engine on the headless console (virtual time) =="
build/bench/bench/kubomat_engine_bench --benchmark_min_time=0.2

echo
echo "== The program in a pseudo-terminal =="
status=0
build/bench/bench/kubomat_pty_bench "$@" || status=$?
case $status in
    0) echo "All targets met." ;;
    1) echo "Some targets missed (marked NO)." ;;
    *) echo "The pseudo-terminal benchmark could not measure everything." ;;
esac
exit "$status"
