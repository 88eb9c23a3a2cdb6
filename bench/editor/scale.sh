#!/usr/bin/env bash
# Builds the editor scale benchmark (Release) and runs it over generated TTX files of 20,000
# and 200,000 units (or the counts given): load, find-all, the segment filter, one edit with
# its undo and redo, replace-all with undo and redo, save; each step's time and the peak
# memory after it, then how much each step grew from the first size to the last.
#   bench/editor/scale.sh [units...]
set -euo pipefail
cd "$(dirname "$0")/../.."
tree="${QV_BENCH_TREE:-build-bench}"
if [ "$tree" = build-bench ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
fi
cmake --build "$tree" --target editor_scale_bench >/dev/null
[ $# -gt 0 ] || set -- 20000 200000
mkdir -p "$tree/bench"
for n in "$@"; do
  file="$tree/bench/editor_units_${n}.ttx"
  [ -f "$file" ] || python3 bench/editor/make_ttx.py "$file" --units "$n"
  echo "== $n units"
  "$tree/bin/editor_scale_bench" "$file" | tee "$tree/bench/scale_$n.txt"
done
if [ $# -gt 1 ]; then
  first="$tree/bench/scale_$1.txt" last="$tree/bench/scale_${!#}.txt"
  echo "== growth from $1 to ${!#} units (time; goal at most 12 times for 10 times the size)"
  paste <(awk 'NR > 1 && NF == 3 { print $1, $2 }' "$first") <(awk 'NR > 1 && NF == 3 { print $2, $3 }' "$last") |
    awk '{ printf "%-10s %10.1f ms %10.1f ms %8.1fx\n", $1, $2, $3, ($2 > 0 ? $3 / $2 : 0) }'
fi
