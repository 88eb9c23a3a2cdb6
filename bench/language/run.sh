#!/usr/bin/env bash
# Builds the language benchmark (RelWithDebInfo) and runs ClassifyText plus the word
# split over 100,000 generated segments against a plain loop reading the same texts.
#   bench/language/run.sh [segments]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target language_bench >/dev/null
build-bench/bin/language_bench "${1:-100000}"
