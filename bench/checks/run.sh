#!/usr/bin/env bash
# Builds the check benchmark (Release), generates a seeded 20,000-unit XLIFF 1.2 file with
# planted faults and a 1,000-word list of words not to be translated once, and times one
# check's ProcessSegment over every segment against a plain loop over the same segments.
#   bench/checks/run.sh complete [units]
set -euo pipefail
cd "$(dirname "$0")/../.."
check="${1:-complete}"
units="${2:-20000}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target checks_bench >/dev/null
file="build-bench/bench/checks_${units}.xlf"
mkdir -p build-bench/bench
[ -f "$file" ] || python3 bench/checks/make_checks_xliff.py "$file" "$units"
build-bench/bin/checks_bench "$file" "$check" "${file%.xlf}.words.txt"
