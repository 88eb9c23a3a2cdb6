#!/usr/bin/env bash
# Builds the segment set benchmark (Release) and adds 20,000 and 200,000 segments of one
# group (or the counts given) to the set the segment views draw, best of three runs.
#   bench/errlist/run.sh [segments...]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target segset_bench >/dev/null
[ $# -gt 0 ] || set -- 20000 200000
printf "%10s %10s %10s\n" segments "add ms" "peak MB"
for n in "$@"; do
  for run in 1 2 3; do build-bench/bin/segset_bench "$n"; done |
    sort -k2 -n | head -1 | awk '{ printf "%10d %10.1f %10.1f\n", $1, $2, $4 / 1024 }'
done
