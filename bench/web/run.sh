#!/usr/bin/env bash
# Builds the web page benchmark (Release) and runs it.
#   bench/web/run.sh [rows]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target web_page_bench >/dev/null
home="$(mktemp -d)"  # its own $QUORVIX_HOME: the run leaves nothing in the user's
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" build-bench/bin/web_page_bench "${1:-10000}"
