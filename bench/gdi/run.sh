#!/usr/bin/env bash
# Builds the GDI grid benchmark (Release) and runs it.
#   bench/gdi/run.sh [frames-per-round]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target gdi_grid_bench >/dev/null
build-bench/bin/gdi_grid_bench "${1:-20}"
