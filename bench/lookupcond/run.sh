#!/bin/sh
# The look-up condition check benchmark: bench/lookupcond/run.sh [rows [comparisons [rounds]]]
set -e
rows=${1:-50000}
comparisons=${2:-10000}
rounds=${3:-3}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target lookupcond_bench >/dev/null
home=$(mktemp -d "${TMPDIR:-/tmp}/qvbench-lookupcond-XXXXXX")
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" QUORVIX_HEADLESS=1 build-bench/bin/lookupcond_bench "$rows" "$comparisons" "$rounds"
