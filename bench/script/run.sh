#!/usr/bin/env bash
# Builds the script benchmark (Release) and runs it.
#   bench/script/run.sh [rows [expression [reset-cycle rows]]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target bench_script >/dev/null
home="$(mktemp -d)"  # its own registry: the benchmark registers nothing in the user's
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" build-bench/bin/bench_script "$@"
