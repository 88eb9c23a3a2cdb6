#!/usr/bin/env bash
# Builds the rich edit RTF benchmark (Release) and runs it.
#   bench/richedit/run.sh [kilobytes]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target richedit_rtf_bench >/dev/null
home="$(mktemp -d)"  # its own $QUORVIX_HOME: the run leaves nothing in the user's
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" build-bench/bin/richedit_rtf_bench "${1:-1024}"
