#!/usr/bin/env bash
# Quorvix against pofilter (the Translate Toolkit's checker) on the same generated XLIFF 1.2
# document, each tool as a whole process, best of three alternating rounds, in two modes:
#   text   the four text checks (bench/peer/peer.qvproject.in) against pofilter with its
#          matching tests (untranslated, xmltags, doublespacing, endpunc, numbers);
#   full   the bundled sample's check list (examples/demo/demo.qvproject with its eleven checks,
#          its terminology books beside the project) against pofilter's default tests.
# Quorvix is bin/cscript running examples/check.js --list (every finding listed, the HTML report
# written); pofilter writes its findings to a file. Prints per mode processor time (user +
# system), wall time, peak resident memory, units per second, the ratios and, per planted kind,
# how many planted faults each tool found.
#   bench/peer/run.sh [units]               both modes (default 20,000 units)
#   bench/peer/run.sh --mode text|full [units]
#   bench/peer/run.sh --per-check [units]   each check of the sample's list alone (and the
#                                           Hunspell speller on the target only, the terminology
#                                           check without its books) against the run with no check
# Uses the optimised build in build/ (made by scripts/build when missing) and installs
# pofilter (Debian package translate-toolkit) through scripts/setup --bench when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
modes=(text full)
perCheck=0
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) modes=("$2"); shift 2 ;;
    --per-check) perCheck=1; shift ;;
    *) break ;;
  esac
done
units="${1:-20000}"
command -v pofilter >/dev/null || scripts/setup --bench
[ -x build/bin/cscript ] || scripts/build
dir="build/bench-peer"
mkdir -p "$dir"
doc="$dir/peer_${units}.xlf"
[ "$doc" -nt bench/peer/make_peer_xliff.py ] || python3 bench/peer/make_peer_xliff.py "$doc" "$units"
planted="${doc%.xlf}.planted.tsv"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# The sample's project over the document: its check list and settings, its books beside it.
# With a check name only that check is active ("none": no check); "target-only" turns the
# Hunspell speller's source side off, "no-books" drops the terminology books.
sample_project() {  # out [check] [variant]
  cp examples/demo/terms.csv examples/demo/terms.xlsx "$dir/"
  python3 - "$1" "$(basename "$doc")" "${2:-}" "${3:-}" <<'EOF'
import re, sys
out, document, only, variant = sys.argv[1:5]
text = open("examples/demo/demo.qvproject", encoding="utf-8").read()
text = re.sub(r"(<ImportFiles[^>]*>).*?(</ImportFiles>)",
              r'\1<File link="-1" srclang="1033" dstlang="1031" flags="1">%s</File>\2' % document, text, flags=re.S)
if only:
    active = re.search(r"<Active>(.*?)</Active>", text, re.S).group(1)
    kept = [f for f in re.findall(r"<File [^>]*>[^<]*</File>", active) if only != "none" and ">%s.dll<" % only in f]
    text = text.replace(active, "".join(kept))
if variant == "target-only":
    text = re.sub(r"(<source>\s*<val Name=\"active\">)1", r"\g<1>0", text)
if variant == "no-books":
    text = re.sub(r"<wordbooks>.*?</wordbooks>", "<wordbooks/>", text, flags=re.S)
open(out, "w", encoding="utf-8").write(text)
EOF
}

quorvix_cmd() {  # project
  echo env QUORVIX_HOME="$home" QUORVIX_HEADLESS=1 build/bin/cscript //nologo examples/check.js --list \
    --report-dir "$PWD/$dir" "$PWD/$1"
}

best() {  # lowest of a column of the lines "wall peak code cpu"
  sort -n -k"$2" "$1" | head -1 | cut -d' ' -f"$2"
}

run_mode() {  # text|full
  local mode="$1" project="$dir/peer_${units}_$1.qvproject"
  local pofilter=(pofilter --progress=none)
  if [ "$mode" = text ]; then
    sed "s|@DOCUMENT@|$(basename "$doc")|" bench/peer/peer.qvproject.in >"$project"
    pofilter+=(-t untranslated -t xmltags -t doublespacing -t endpunc -t numbers)
  else
    sample_project "$project"
  fi
  pofilter+=(-i "$doc" -o "$dir/pofilter-out.xlf")
  local quorvix
  read -r -a quorvix <<<"$(quorvix_cmd "$project")"
  : >"$dir/quorvix.times"
  : >"$dir/pofilter.times"
  for round in 1 2 3; do
    python3 bench/peer/measure.py "$dir/quorvix-out.txt" -- "${quorvix[@]}" >>"$dir/quorvix.times"
    python3 bench/peer/measure.py /dev/null -- "${pofilter[@]}" >>"$dir/pofilter.times"
  done
  for tool in quorvix pofilter; do
    if awk '$3 != 0 { bad = 1 } END { exit !bad }' "$dir/$tool.times"; then
      echo "$tool failed (exit codes: $(cut -d' ' -f3 "$dir/$tool.times" | tr '\n' ' '))" >&2
      exit 1
    fi
  done
  local q_wall q_cpu q_peak p_wall p_cpu p_peak
  q_wall=$(best "$dir/quorvix.times" 1) q_peak=$(best "$dir/quorvix.times" 2) q_cpu=$(best "$dir/quorvix.times" 4)
  p_wall=$(best "$dir/pofilter.times" 1) p_peak=$(best "$dir/pofilter.times" 2) p_cpu=$(best "$dir/pofilter.times" 4)
  if [ "$mode" = text ]; then
    echo "text checks: $units units, pofilter's matching tests, best of three (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  else
    echo "the sample's eleven checks: $units units, pofilter's default tests, best of three (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  fi
  printf '%-10s %10s %10s %12s %14s\n' tool "cpu s" "wall s" "peak MB" "units/s"
  printf '%-10s %10.2f %10.2f %12.1f %14.0f\n' Quorvix "$q_cpu" "$q_wall" "$(echo "$q_peak / 1024" | bc -l)" \
    "$(echo "$units / $q_wall" | bc -l)"
  printf '%-10s %10.2f %10.2f %12.1f %14.0f\n' pofilter "$p_cpu" "$p_wall" "$(echo "$p_peak / 1024" | bc -l)" \
    "$(echo "$units / $p_wall" | bc -l)"
  printf 'pofilter / Quorvix: %.1f x the processor time, %.1f x the wall time, %.2f x the peak memory\n' \
    "$(echo "$p_cpu / $q_cpu" | bc -l)" "$(echo "$p_wall / $q_wall" | bc -l)" "$(echo "$p_peak / $q_peak" | bc -l)"
  echo
  echo "found per planted kind (found planted; - no check of the kind)"
  paste <(python3 bench/peer/tally.py "$planted" quorvix "$dir/quorvix-out.txt") \
        <(python3 bench/peer/tally.py "$planted" pofilter "$dir/pofilter-out.xlf" | awk '{print $2}') |
    awk 'BEGIN { printf "%-13s %8s %8s %8s\n", "kind", "Quorvix", "pofilter", "planted" }
         { if (NF == 3) printf "%-13s %8s %8s\n", $1, $2, $3; else printf "%-13s %8s %8s %8s\n", $1, $2, $4, $3 }'
  echo
}

# Each check alone, best of three, against the run with no check: the check's own cost is the
# difference of the processor times.
per_check() {
  local rows=(none) names
  names=$(sed -n 's/.*<File Active="1"[^>]*>\([^<]*\)\.dll<.*/\1/p' examples/demo/demo.qvproject)
  rows+=($names "QVSpeller:target-only" "QVTermCheck:no-books")
  echo "each check alone: $units units, the sample's settings, best of three (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-32s %8s %10s %8s %9s %9s\n' check "cpu s" "+cpu s" "wall s" "peak MB" findings
  local none_cpu=""
  for row in "${rows[@]}"; do
    local check="${row%%:*}" variant=""
    [ "$row" != "$check" ] && variant="${row#*:}"
    local project="$dir/peer_${units}_one.qvproject" quorvix
    sample_project "$project" "$check" "$variant"
    read -r -a quorvix <<<"$(quorvix_cmd "$project")"
    : >"$dir/one.times"
    for round in 1 2 3; do
      python3 bench/peer/measure.py "$dir/one-out.txt" -- "${quorvix[@]}" >>"$dir/one.times"
    done
    if awk '$3 != 0 { bad = 1 } END { exit !bad }' "$dir/one.times"; then
      echo "$row failed (exit codes: $(cut -d' ' -f3 "$dir/one.times" | tr '\n' ' '))" >&2
      exit 1
    fi
    local cpu wall peak found
    cpu=$(best "$dir/one.times" 4) wall=$(best "$dir/one.times" 1) peak=$(best "$dir/one.times" 2)
    found=$(sed -n 's/^Findings: *//p' "$dir/one-out.txt")
    [ -n "$none_cpu" ] || none_cpu="$cpu"
    printf '%-32s %8.2f %10.2f %8.2f %9.1f %9s\n' "${row/:/, }" "$cpu" "$(echo "$cpu - $none_cpu" | bc -l)" "$wall" \
      "$(echo "$peak / 1024" | bc -l)" "$found"
  done
}

if [ "$perCheck" = 1 ]; then
  per_check
else
  for mode in "${modes[@]}"; do run_mode "$mode"; done
fi
