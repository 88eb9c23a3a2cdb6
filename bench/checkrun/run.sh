#!/usr/bin/env bash
# Builds the check run benchmark (Release), generates a 20,000-unit XLIFF 1.2 document
# once and checks it through the driver (XLIFF filter, segment filter, one trivial check
# plug-in) and, as the reference, through a plain loop over the same filter, language
# objects and plug-in; each in its own process, best of three alternating runs.
#   bench/checkrun/run.sh [units]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target checkrun_bench QVXmlDom QVLanguage QVXliffFilter >/dev/null
units="${1:-20000}"
file="build-bench/bench/checkrun_units_${units}.xlf"
mkdir -p build-bench/bench
[ -f "$file" ] || python3 bench/checkrun/make_doc.py "$file" --units "$units"
for run in 1 2 3; do
  for mode in run loop; do build-bench/bin/checkrun_bench "$file" "$mode" 2>/dev/null; done
done | sort -k1,1 -k2,2n | awk '
  !($1 in ms) { ms[$1]=$2; segments[$1]=$3; peak[$1]=$4 }
  END {
    printf "%-6s %10s %10s %12s %10s\n", "mode", "ms", "segments", "segments/s", "peak MB"
    for (m in ms) printf "%-6s %10.1f %10d %12.0f %10.1f\n", m, ms[m], segments[m], segments[m] / (ms[m] / 1000), peak[m] / 1024
    printf "run time / loop time: %.2f   peak memory: %.2f\n", ms["run"] / ms["loop"], peak["run"] / peak["loop"]
  }'
