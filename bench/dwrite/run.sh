#!/usr/bin/env bash
# Builds the text-layout benchmark (Release) and runs it.
#   bench/dwrite/run.sh [texts [screens]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target dwrite_layout_bench >/dev/null
home="$(mktemp -d)"  # its own $QUORVIX_HOME: the run leaves nothing in the user's
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" build-bench/bin/dwrite_layout_bench "${1:-20000}" "${2:-20}"
