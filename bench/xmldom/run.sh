#!/usr/bin/env bash
# Builds the XML benchmark (Release), generates a 50 MB XLIFF 1.2 file once and runs
# load + walk + save through QVXmlDom, pugixml and libxml2, best of three runs each.
#   bench/xmldom/run.sh [size-in-bytes]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target xmldom_bench >/dev/null
size="${1:-52428800}"
file="build-bench/bench/xliff_${size}.xlf"
[ -f "$file" ] || python3 bench/xmldom/make_xliff.py "$file" "$size"
for engine in qv pugi libxml2; do
  for run in 1 2 3; do build-bench/bench/xmldom_bench "$file" "$engine"; done |
    sort -k2 -n | head -1
done | awk '
  { load[$1]=$2; walk[$1]=$3; save[$1]=$4; nodes[$1]=$5; peak[$1]=$6; base[$1]=$7; bytes=$8 }
  END {
    mb = bytes / 1048576
    printf "%-8s %9s %9s %9s %9s %10s %10s\n", "engine", "load MB/s", "load ms", "walk ms", "save ms", "nodes", "peak/file"
    for (e in load) printf "%-8s %9.1f %9.1f %9.1f %9.1f %10d %10.2f\n", e, mb / (load[e] / 1000), load[e], walk[e], save[e], nodes[e], (peak[e] - base[e]) * 1024 / bytes
    printf "QVXmlDom load time / pugixml: %.2f   / libxml2: %.2f\n", load["qv"] / load["pugi"], load["qv"] / load["libxml2"]
    printf "QVXmlDom load+walk time / pugixml: %.2f   / libxml2: %.2f\n", (load["qv"] + walk["qv"]) / (load["pugi"] + walk["pugi"]), (load["qv"] + walk["qv"]) / (load["libxml2"] + walk["libxml2"])
  }'
