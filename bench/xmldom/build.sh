#!/usr/bin/env bash
# Builds the XML building benchmark (Release) and builds and saves one element with
# 20,000 and 200,000 children (or the counts given), best of three runs each.
#   bench/xmldom/build.sh [children...]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target xmldom_build_bench >/dev/null
mkdir -p build-bench/bench
[ $# -gt 0 ] || set -- 20000 200000
printf "%10s %10s %10s %10s\n" children "build ms" "save ms" "peak MB"
for n in "$@"; do
  for run in 1 2 3; do build-bench/bench/xmldom_build_bench "$n" "build-bench/bench/build_$n.xml"; done |
    sort -k2 -n | head -1 | awk '{ printf "%10d %10.1f %10.1f %10.1f\n", $1, $2, $3, $4 / 1024 }'
done
