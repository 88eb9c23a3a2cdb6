#!/usr/bin/env bash
# Builds the regular-expression benchmark (RelWithDebInfo) and runs 40 QA patterns over
# 100,000 generated segments (default) through IRegexParser and through PCRE2 (no JIT).
#   bench/regex/run.sh [segments [pattern-number]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench -j4 --target regex_bench >/dev/null
build-bench/bin/regex_bench "$@"
