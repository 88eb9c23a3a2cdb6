#!/usr/bin/env bash
# How often the checks speak on real translations: runs the whole check list of the demo's
# project (completeness, consistency, tags, typography, both spell checks, numbers,
# patterns, user errors, terminology) over the translated real files of ../shared/corpus
# (XLIFF, SDLXLIFF, TMX and TTX files with translated targets) and the demo's own documents,
# each document alone in a project, and prints per file and error identifier the findings,
# their share of the segments and per 1,000 segments, and the findings the HTML report lists.
# Two configurations: "defaults" (no settings page opened: every check at its default
# values, as a new user has them) and "demo" (the values of the demo's check pages).
#   bench/precision/run.sh [CORPUS]       (default: ../shared/corpus beside the repository)
# Uses the optimised build in build/ (made by scripts/build when missing), or the built tree
# QV_PRECISION_BUILD names (a sanitizer tree gives the same findings, more slowly). The findings
# with their segment texts stay in build/bench-precision/RESULTS/<configuration>/; then
#   bench/precision/precision.py sample build/bench-precision/results      draws the sample of review.tsv
#   bench/precision/precision.py review bench/precision/review.tsv build/bench-precision/results
# sums the verdicts of review.tsv per file and error identifier.
set -euo pipefail
cd "$(dirname "$0")/../.."
top="$PWD"
corpus="${1:-../shared/corpus}"
[ -d "$corpus" ] || corpus="$(cd .. && pwd)/../shared/corpus"
[ -d "$corpus" ] || { echo "run.sh: no corpus folder $corpus" >&2; exit 1; }
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
tree="${QV_PRECISION_BUILD:-build}"
[ "$tree" != build ] || scripts/build example >/dev/null
case "$tree" in /*) ;; *) tree="$top/$tree" ;; esac
[ -x "$tree/bin/cscript" ] || { echo "run.sh: no $tree/bin/cscript" >&2; exit 1; }
# document, source and target language (Windows language identifiers)
documents=(
  "$corpus/xliff/SF-12-Test01.xlf 1033 3082"
  "$corpus/xliff/JMP-11-Test01.xlf 1033 1036"
  "$corpus/xliff/TS09-12-Test01.xlf 1033 1031"
  "$corpus/sdlxliff/test1.docx.sdlxliff 1033 1036"
  "$corpus/tmx/sample14b.tmx 1033 1031"
  "$corpus/tmx/Paragraph_TM.tmx 1033 1031"
  "$corpus/tmx/mytm.tmx 1033 1036"
  "$corpus/tmx/html_test.tmx 1033 1036"
  "$corpus/ttx/Test01.html.ttx 1033 1036"
  "$corpus/ttx/Test02_allseg.html.ttx 1033 1036"
  "examples/demo/manual.xlf 1033 1031"
  "examples/demo/quickstart.html.ttx 1033 1031"
)
out="build/bench-precision"
results="$out/results"
rm -rf "$results"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for values in defaults demo; do
  mkdir -p "$results/$values"
  for entry in "${documents[@]}"; do
    read -r path src dst <<<"$entry"
    name="$(basename "$path")"
    work="$out/work/$values/$name"
    rm -rf "$work"
    mkdir -p "$work"
    cp "$path" "$work/"
    python3 bench/precision/precision.py project examples/demo/demo.qvproject "$path" "$src" "$dst" "$values" \
      "$work/check.qvproject"
    # run inside the work folder: what the checks write beside relative names stays there
    (cd "$work" && env QUORVIX_HOME="$home" QUORVIX_HEADLESS=1 "$tree/bin/cscript" //nologo \
      "$top/bench/precision/findings.js" "$top/$work/check.qvproject" "$top/$work") >"$results/$values/$name.tsv"
    sed -n 's|.*<th>Segments</th><td class="number">\([0-9]*\)</td>.*|\1|p' "$work/QR.htm" \
      >"$results/$values/$name.segments"
    python3 bench/precision/precision.py listed "$work/QR.htm" >"$results/$values/$name.listed"
  done
done
for values in defaults demo; do
  echo "== $values"
  python3 bench/precision/precision.py table "$results" | awk -v v="$values/" 'NR == 1 || index($1, v) == 1'
  echo
done
