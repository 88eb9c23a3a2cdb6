#!/usr/bin/env bash
# Quorvix against pofilter (the Translate Toolkit's checker) on the same generated XLIFF 1.2
# document: Quorvix as a whole process (bin/cscript running examples/check.js on a project
# with every text check on, the HTML report written), pofilter with its matching tests
# (untranslated, xmltags, doublespacing, endpunc, numbers) writing its findings to a file;
# each in its own process, best of three alternating rounds. Prints wall time, peak resident
# memory, units per second and, per planted kind, how many planted faults each tool found.
#   bench/peer/run.sh [units]      (default 20,000)
# Uses the optimised build in build/ (made by scripts/build when missing) and installs
# pofilter (Debian package translate-toolkit) through scripts/setup --bench when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
units="${1:-20000}"
command -v pofilter >/dev/null || scripts/setup --bench
[ -x build/bin/cscript ] || scripts/build
dir="build/bench-peer"
mkdir -p "$dir"
doc="$dir/peer_${units}.xlf"
[ "$doc" -nt bench/peer/make_peer_xliff.py ] || python3 bench/peer/make_peer_xliff.py "$doc" "$units"
planted="${doc%.xlf}.planted.tsv"
project="$dir/peer_${units}.qvproject"
sed "s|@DOCUMENT@|$(basename "$doc")|" bench/peer/peer.qvproject.in >"$project"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

quorvix=(env QUORVIX_HOME="$home" QUORVIX_HEADLESS=1 build/bin/cscript //nologo examples/check.js --list
         --report-dir "$PWD/$dir" "$PWD/$project")
pofilter=(pofilter --progress=none -t untranslated -t xmltags -t doublespacing -t endpunc -t numbers
          -i "$doc" -o "$dir/pofilter-out.xlf")

best() {  # best wall time and lowest peak of the lines "wall peak code"
  sort -n "$1" | head -1 | cut -d' ' -f1
}
: >"$dir/quorvix.times"
: >"$dir/pofilter.times"
for round in 1 2 3; do
  python3 bench/peer/measure.py "$dir/quorvix-out.txt" -- "${quorvix[@]}" >>"$dir/quorvix.times"
  python3 bench/peer/measure.py /dev/null -- "${pofilter[@]}" >>"$dir/pofilter.times"
done
# check.js ends with 4 when the report could not be written: a core without the report run
# is timed without it, and the figures say so.
allowed=(0 0)
if awk '$3 == 4 { n++ } END { exit n != NR }' "$dir/quorvix.times"; then
  allowed[0]=4
  echo "note: the core has no report run yet; Quorvix's figures are without the HTML report" >&2
fi
i=0
for tool in quorvix pofilter; do
  if awk -v ok="${allowed[$i]}" '$3 != ok { bad = 1 } END { exit !bad }' "$dir/$tool.times"; then
    echo "$tool failed (exit codes: $(cut -d' ' -f3 "$dir/$tool.times" | tr '\n' ' '))" >&2
    exit 1
  fi
  i=$((i + 1))
done
q_wall=$(best "$dir/quorvix.times")
p_wall=$(best "$dir/pofilter.times")
q_peak=$(sort -n -k2 "$dir/quorvix.times" | head -1 | cut -d' ' -f2)
p_peak=$(sort -n -k2 "$dir/pofilter.times" | head -1 | cut -d' ' -f2)
echo "$units units, best of three (load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-10s %10s %12s %14s\n' tool "wall s" "peak MB" "units/s"
printf '%-10s %10.2f %12.1f %14.0f\n' Quorvix "$q_wall" "$(echo "$q_peak / 1024" | bc -l)" "$(echo "$units / $q_wall" | bc -l)"
printf '%-10s %10.2f %12.1f %14.0f\n' pofilter "$p_wall" "$(echo "$p_peak / 1024" | bc -l)" "$(echo "$units / $p_wall" | bc -l)"
printf 'pofilter / Quorvix: %.1f x the time, %.2f x the peak memory\n' \
  "$(echo "$p_wall / $q_wall" | bc -l)" "$(echo "$p_peak / $q_peak" | bc -l)"
echo
echo "found per planted kind (found planted; - no check of the kind)"
paste <(python3 bench/peer/tally.py "$planted" quorvix "$dir/quorvix-out.txt") \
      <(python3 bench/peer/tally.py "$planted" pofilter "$dir/pofilter-out.xlf" | awk '{print $2}') |
  awk 'BEGIN { printf "%-13s %8s %8s %8s\n", "kind", "Quorvix", "pofilter", "planted" }
       { if (NF == 3) printf "%-13s %8s %8s\n", $1, $2, $3; else printf "%-13s %8s %8s %8s\n", $1, $2, $4, $3 }'
