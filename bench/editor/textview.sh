#!/usr/bin/env bash
# Builds the text view benchmark (Release) and measures 20,000 segment cells through
# ITextView::Measure against plain pango over the same texts, in one process.
#   bench/editor/textview.sh [cells [rounds]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target textview_bench >/dev/null
home="$(mktemp -d)"  # its own $QUORVIX_HOME: the run leaves nothing in the user's
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" QUORVIX_HEADLESS=1 build-bench/bin/textview_bench "${1:-20000}" "${2:-3}"
