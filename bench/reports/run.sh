#!/usr/bin/env bash
# Builds the report benchmark (Release) and runs the HTML, XML and CSV reports and the plain
# lines over 100,000 findings (default) in 20,000 segments, each case in its own process,
# three alternating rounds; prints the best write time of each, the ratios and the peak
# sizes.
#   bench/reports/run.sh [findings [segments]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench -j4 --target report_bench >/dev/null
findings="${1:-100000}"
segments="${2:-20000}"
work="build-bench/bench/reports"
export QUORVIX_HOME="$PWD/build-bench/bench/reports_home"
mkdir -p "$work" "$QUORVIX_HOME"
for round in 1 2 3; do
  for mode in html xml csv lines; do build-bench/bin/report_bench "$mode" "$work/$mode" "$findings" "$segments"; done
done | awk '
  { if (!($1 in best) || $3 < best[$1]) { best[$1] = $3; cpu[$1] = $4 } ; if ($5 > peak[$1]) peak[$1] = $5; size[$1] = $6 }
  END {
    printf "%-6s %10s %10s %10s %12s\n", "case", "write ms", "cpu ms", "peak KB", "bytes"
    for (m in best) printf "%-6s %10.1f %10.1f %10d %12d\n", m, best[m], cpu[m], peak[m], size[m]
    printf "HTML / lines: time %.2f (goal 4), cpu %.2f, peak memory %.2f (goal 1.5)\n", best["html"] / best["lines"], cpu["html"] / cpu["lines"], peak["html"] / peak["lines"]
    printf "XML / lines: time %.2f (goal 5), cpu %.2f, peak memory %.2f (goal 1.5)\n", best["xml"] / best["lines"], cpu["xml"] / cpu["lines"], peak["xml"] / peak["lines"]
    printf "CSV / lines: time %.2f (goal 2), cpu %.2f, peak memory %.2f\n", best["csv"] / best["lines"], cpu["csv"] / cpu["lines"], peak["csv"] / peak["lines"]
  }'
