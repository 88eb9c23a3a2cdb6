#!/usr/bin/env bash
# Builds the spell check benchmark (Release), generates a seeded 20,000-unit XLIFF 1.2 file
# (en-US to de-DE, words from Debian's word lists, 3% misspelt, inline codes, numbers) and
# a dictionary folder linked to Debian's en_US and de_DE once, and times the check's
# ProcessSegment against libhunspell called directly on the same words.
#   bench/speller/run.sh [units]
set -euo pipefail
cd "$(dirname "$0")/../.."
units="${1:-20000}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target speller_bench >/dev/null
mkdir -p build-bench/bench/speller_dicts
for pair in 0409:en_US 0407:de_DE; do
  for ext in dic aff; do
    ln -sf "/usr/share/hunspell/${pair#*:}.$ext" "build-bench/bench/speller_dicts/${pair%%:*}.$ext"
  done
done
file="build-bench/bench/speller_${units}.xlf"
[ -f "$file" ] || python3 bench/speller/make_speller_xliff.py "$file" "$units"
build-bench/bin/speller_bench "$file" build-bench/bench/speller_dicts
