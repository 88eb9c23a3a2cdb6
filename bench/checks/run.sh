#!/usr/bin/env bash
# Builds the check benchmark (Release), generates a seeded 20,000-unit XLIFF 1.2 file with
# planted faults and a 1,000-word list of words not to be translated once, and times one
# check's ProcessSegment over every segment against a plain loop over the same segments.
#   bench/checks/run.sh complete [units]
#   bench/checks/run.sh tags [units]
#   bench/checks/run.sh typo [units]
#   bench/checks/run.sh uniform [units]
#   bench/checks/run.sh term [units]
#   bench/checks/run.sh numbers [units] [--validate] [--kinds WORD]
# "uniform": the consistency engine's ProcessSegment and evaluation over units with
# repeated sources, against grouping by exact source text in a hash map.
# "tags": the tag check over the units with their tags as escaped text, end to end (read
# through the XLIFF filter, classified, checked) against pofilter's xmltags test on the
# same file (wall time, best of three), then check only on the inline-code form.
# "numbers": the numbers check over units rich in numbers, against a PCRE2 number pattern
# (JIT) comparing digits per segment in the same run (with --validate also the single-side
# validation of every source, against the same reference), then end to end against
# pofilter's numbers test on the same file (wall time, best of three).
# "term": the terminology check (default options, repeated words on) with a 10,000-entry
# CSV term list read through the CSV term source, against a hash-map look-up of the same
# terms per segment.
# "typo": the typography check (its own checks on, German tables, a 50-line slash exclusion
# file, automatic correction) over a file with planted typographic faults.
set -euo pipefail
cd "$(dirname "$0")/../.."
check="${1:-complete}"
units="${2:-20000}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
if [ "$check" = tags ]; then
  cmake --build build-bench --target tags_bench >/dev/null
  mkdir -p build-bench/bench
  text="build-bench/bench/tags-text_${units}.xlf"
  ph="build-bench/bench/tags-ph_${units}.xlf"
  [ -f "$text" ] || python3 bench/checks/make_checks_xliff.py --tags text "$text" "$units"
  [ -f "$ph" ] || python3 bench/checks/make_checks_xliff.py --tags ph "$ph" "$units"
  build-bench/bin/tags_bench "$text" text
  if command -v pofilter >/dev/null; then
    best=""
    for round in 1 2 3; do
      start=$(date +%s.%N)
      pofilter --progress=none -t xmltags -i "$text" -o build-bench/bench/pofilter-tags.xlf >/dev/null 2>&1 || true
      end=$(date +%s.%N)
      t=$(echo "$end - $start" | bc -l)
      if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf 'pofilter   %9.2f ms %12.0f units/s\n' "$(echo "$best * 1000" | bc -l)" "$(echo "$units / $best" | bc -l)"
  else
    echo "pofilter not installed (Debian package translate-toolkit)"
  fi
  build-bench/bin/tags_bench "$ph" ph
  exit 0
fi
if [ "$check" = numbers ]; then
  cmake --build build-bench --target numbers_bench >/dev/null
  mkdir -p build-bench/bench
  file="build-bench/bench/numbers_${units}.xlf"
  [ -f "$file" ] || python3 bench/checks/make_numbers_xliff.py "$file" "$units"
  build-bench/bin/numbers_bench "$file" "${@:3}"
  if command -v pofilter >/dev/null; then
    best=""
    for round in 1 2 3; do
      start=$(date +%s.%N)
      pofilter --progress=none -t numbers -i "$file" -o build-bench/bench/pofilter-numbers.xlf >/dev/null 2>&1 || true
      end=$(date +%s.%N)
      t=$(echo "$end - $start" | bc -l)
      if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf 'pofilter   %9.2f ms %12.0f units/s\n' "$(echo "$best * 1000" | bc -l)" "$(echo "$units / $best" | bc -l)"
  else
    echo "pofilter not installed (Debian package translate-toolkit)"
  fi
  exit 0
fi
if [ "$check" = typo ]; then
  cmake --build build-bench --target typo_bench >/dev/null
  mkdir -p build-bench/bench
  file="build-bench/bench/typo_${units}.xlf"
  [ -f "$file" ] || python3 bench/checks/make_checks_xliff.py --typo "$file" "$units"
  build-bench/bin/typo_bench "$file" "${file%.xlf}.exclude.txt"
  exit 0
fi
if [ "$check" = term ]; then
  cmake --build build-bench --target term_bench QVCsvSource QVScriptFilter >/dev/null
  mkdir -p build-bench/bench
  file="build-bench/bench/term_${units}.xlf"
  [ -f "$file" ] || python3 bench/checks/make_checks_xliff.py --term "$file" "$units"
  build-bench/bin/term_bench "$file" "$(pwd)/${file%.xlf}.terms.csv"
  exit 0
fi
if [ "$check" = uniform ]; then
  cmake --build build-bench --target uniform_bench >/dev/null
  mkdir -p build-bench/bench
  file="build-bench/bench/uniform_${units}.xlf"
  [ -f "$file" ] || python3 bench/checks/make_checks_xliff.py --uniform "$file" "$units"
  build-bench/bin/uniform_bench "$file"
  exit 0
fi
cmake --build build-bench --target checks_bench >/dev/null
file="build-bench/bench/checks_${units}.xlf"
mkdir -p build-bench/bench
[ -f "$file" ] || python3 bench/checks/make_checks_xliff.py "$file" "$units"
build-bench/bin/checks_bench "$file" "$check" "${file%.xlf}.words.txt"
