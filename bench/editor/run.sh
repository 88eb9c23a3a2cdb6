#!/usr/bin/env bash
# Builds the editor document benchmark (Release), generates a 20,000-unit TTX file once and
# reads every row through the document's GetSegmentFull and, as the reference, through the
# TTX filter's own GetCodedTarget loop over the same opened file, in one process; then a
# find-all and the segment filter's search against plain GetSourceText/GetTargetText loops.
#   bench/editor/run.sh [units [rounds]]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target editor_bench >/dev/null
units="${1:-20000}"
file="build-bench/bench/editor_units_${units}.ttx"
mkdir -p build-bench/bench
[ -f "$file" ] || python3 bench/editor/make_ttx.py "$file" --units "$units"
build-bench/bin/editor_bench "$file" "${2:-5}"
