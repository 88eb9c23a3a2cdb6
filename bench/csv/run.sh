#!/usr/bin/env bash
# Builds the CSV benchmark (RelWithDebInfo), generates a 200,000-row term list once and
# times dbcsvIO's load + save against reading the file's bytes alone, best of five.
#   bench/csv/run.sh [rows]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target csv_bench >/dev/null
rows="${1:-200000}"
file="build-bench/bench/terms_${rows}.csv"
[ -f "$file" ] || python3 bench/csv/make_terms.py "$file" "$rows"
build-bench/bench/csv_bench "$file" "build-bench/bench/terms_${rows}_saved.csv" 5
