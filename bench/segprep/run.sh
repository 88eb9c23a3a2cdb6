#!/usr/bin/env bash
# Builds the segment-preparation benchmark (RelWithDebInfo) and runs the completeness
# check's four preparation steps over 100,000 generated segment pairs against a loop
# copying the same texts and flags.
#   bench/segprep/run.sh [pairs]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target segprep_bench >/dev/null
build-bench/bin/segprep_bench "${1:-100000}"
