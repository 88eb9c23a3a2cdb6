#!/usr/bin/env bash
# Builds the replace-all benchmark (Release) and runs one replacement of 20,000 and 200,000
# hits (or the counts given; two per segment) with undo and redo.
#   bench/editor/replace.sh [hits...]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target replace_bench >/dev/null
[ $# -gt 0 ] || set -- 20000 200000
printf "%10s %12s %10s %10s\n" hits "replace ms" "undo ms" "redo ms"
for n in "$@"; do
  build-bench/bin/replace_bench "$n" | head -1 | awk '{ printf "%10d %12.1f %10.1f %10.1f\n", $1, $2, $3, $4 }'
done
