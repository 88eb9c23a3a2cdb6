#!/bin/sh
# The terminology learner benchmark: bench/learning/run.sh [units]
set -e
units=${1:-5000}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target termlearn_bench QVCsvSource QVScriptFilter >/dev/null
mkdir -p build-bench/bench
file="build-bench/bench/term_${units}.xlf"
[ -f "$file" ] || python3 bench/checks/make_checks_xliff.py --term "$file" "$units"
build-bench/bin/termlearn_bench "$file" "$(pwd)/${file%.xlf}.terms.csv"
