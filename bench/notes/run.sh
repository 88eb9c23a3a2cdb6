#!/usr/bin/env bash
# Builds the comment store benchmark (Release) and runs it with one comment per segment at
# 20,000 and 200,000 segments (or the counts given), best of three runs each (by lookup time);
# "count ms" is every segment's comment count asked of a comment pane.
#   bench/notes/run.sh [segments...]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target notes_bench >/dev/null
mkdir -p build-bench/bench
[ $# -gt 0 ] || set -- 20000 200000
printf "%10s %10s %10s %10s %10s %10s %10s\n" segments "insert ms" "save ms" "load ms" "lookup ms" "count ms" "peak MB"
for n in "$@"; do
  for run in 1 2 3; do build-bench/bin/notes_bench "$n" "$PWD/build-bench/bench/notes_$n.xml"; done |
    sort -k5 -n | head -1 | awk '{ printf "%10d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", $1, $2, $3, $4, $5, $6, $7 / 1024 }'
done
