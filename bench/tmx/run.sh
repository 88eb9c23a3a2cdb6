#!/usr/bin/env bash
# Builds the TMX filter benchmark (Release), generates a 100,000-unit TMX file (RTF-coded
# segs) once and reads it through the TMX filter as a check run does (Open, GetLanguages,
# GetSegment of every row, Close) and, as the reference, through QVXmlDom's plain load and
# walk of every node, and its load keeping every byte (as the filter loads) and walk; each in
# its own process, best of three alternating runs.
#   bench/tmx/run.sh [units]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target tmx_bench >/dev/null
units="${1:-100000}"
file="build-bench/bench/tmx_units_${units}.tmx"
mkdir -p build-bench/bench
[ -f "$file" ] || python3 bench/tmx/make_tmx.py "$file" --units "$units"
for run in 1 2 3; do
  for mode in filter dom keep; do build-bench/bin/tmx_bench "$file" "$mode" 2>/dev/null; done
done | sort -k1,1 -k2,2n | awk '
  !($1 in ms) { ms[$1]=$2; segments[$1]=$3; peak[$1]=$4 }
  END {
    printf "%-8s %10s %10s %12s %12s\n", "mode", "ms", "segments", "segments/s", "peak MB"
    for (m in ms) printf "%-8s %10.1f %10d %12.0f %12.1f\n", m, ms[m], segments[m], segments[m] / (ms[m] / 1000), peak[m] / 1024
    printf "filter time / plain load and walk: %.2f   peak memory: %.2f\n", ms["filter"] / ms["dom"], peak["filter"] / peak["dom"]
    printf "filter time / byte-keeping load and walk: %.2f\n", ms["filter"] / ms["keep"]
  }'
