#!/bin/sh
# The MultiTerm load benchmark: bench/multiterm/run.sh [concepts [runs]]
# A termbase store of generated concepts is made once; each run loads its term table through the
# MultiTerm module and, as the reference, reads the same concept rows through the MDB module.
set -e
concepts=${1:-20000}
runs=${2:-3}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target multiterm_load_bench >/dev/null
mkdir -p build-bench/bench
home=$(mktemp -d "${TMPDIR:-/tmp}/qvbench-multiterm-XXXXXX")
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" QUORVIX_HEADLESS=1 build-bench/bin/multiterm_load_bench \
  "$(pwd)/build-bench/bench/termbase_${concepts}.sdltb" "$concepts" "$runs"
