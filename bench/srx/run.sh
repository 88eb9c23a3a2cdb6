#!/usr/bin/env bash
# Builds the benchmark (Release), generates 20 MB of mixed English/German text and a large rule
# file once, and runs the small rule file, the generated large one and the real rule file users
# load most (tests/data/corpus/srx/okapi_default_icu4j.srx) against ICU.
#   bench/srx/run.sh [size-in-bytes]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target srx_bench >/dev/null
size="${1:-20971520}"
text="build-bench/bench/srx_text_${size}.txt"
[ -f "$text" ] || python3 bench/srx/make_text.py "$text" "$size"
large="build-bench/bench/srx_large_rules.srx"
python3 bench/srx/make_rules.py "$large"
build-bench/bench/srx_bench bench/srx/rules.srx "$text" "$large" tests/data/corpus/srx/okapi_default_icu4j.srx
