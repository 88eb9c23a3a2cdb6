#!/usr/bin/env bash
# Builds the pattern-check benchmark (Release), generates the check run's 20,000-unit XLIFF
# file once and times the pattern check's ProcessSegment (30 rows: 20 expressions of the
# regular-expression benchmark, 10 plain case-insensitive words-only rows) against a loop
# that only finds every match of the same rows.
#   bench/patterncheck/run.sh [units]
set -euo pipefail
cd "$(dirname "$0")/../.."
units="${1:-20000}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench -j4 --target patterncheck_bench >/dev/null
mkdir -p build-bench/bench
doc="build-bench/bench/checkrun_${units}.xlf"
[ -f "$doc" ] || python3 bench/checkrun/make_doc.py "$doc" --units "$units"
build-bench/bin/patterncheck_bench "$doc"
