#!/usr/bin/env bash
# Builds the XLIFF filter benchmark (Release), generates a 20,000-unit SDL XLIFF file with
# 400 tag definitions once and reads it through the SDL XLIFF filter as a check run does
# (tag check on), against QVXmlDom's load keeping every byte and walk; each in its own
# process, best of three alternating runs. stderr of the filter: the tag check's time
# against one walk of the tag definitions per reference.
#   bench/xliff/run_sdl.sh [units [definitions]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target xliff_bench >/dev/null
units="${1:-20000}"
defs="${2:-400}"
file="build-bench/bench/sdl_units_${units}_${defs}.sdlxliff"
mkdir -p build-bench/bench
[ -f "$file" ] || python3 bench/xliff/make_sdlxliff.py "$file" "$units" "$defs"
for run in 1 2 3; do
  for mode in sdl keep; do build-bench/bin/xliff_bench "$file" "$mode"; done
done | sort -k1,1 -k2,2n | awk '
  !($1 in ms) { ms[$1]=$2; segments[$1]=$3; peak[$1]=$4 }
  END {
    printf "%-8s %10s %10s %12s %12s\n", "mode", "ms", "segments", "segments/s", "peak MB"
    for (m in ms) printf "%-8s %10.1f %10d %12.0f %12.1f\n", m, ms[m], segments[m], segments[m] / (ms[m] / 1000), peak[m] / 1024
    printf "SDL filter time / byte-keeping load and walk: %.2f   peak memory: %.2f\n", ms["sdl"] / ms["keep"], peak["sdl"] / peak["keep"]
  }'
