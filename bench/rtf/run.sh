#!/usr/bin/env bash
# Builds the RTF reader benchmark (RelWithDebInfo), generates a tagged document of 20,000
# segments once and times the reader against a loop that counts groups and control words,
# best of three.
#   bench/rtf/run.sh [segments]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target rtf_bench >/dev/null
segments="${1:-20000}"
file="build-bench/bench/tagged_${segments}.rtf"
[ -f "$file" ] || python3 bench/rtf/make_rtf.py "$file" "$segments"
build-bench/bench/rtf_bench "$file" 3
