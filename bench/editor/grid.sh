#!/usr/bin/env bash
# Builds the segment grid benchmark (Release), generates a 20,000-unit TTX file once and
# measures every row on the grid's layout worker against plain pango layout of the same
# texts, then paints a screen of rows against pango_cairo_show_layout, in one process.
#   bench/editor/grid.sh [units [rounds]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target grid_bench >/dev/null
units="${1:-20000}"
file="build-bench/bench/editor_units_${units}.ttx"
mkdir -p build-bench/bench
[ -f "$file" ] || python3 bench/editor/make_ttx.py "$file" --units "$units"
home="$(mktemp -d)"  # its own $QUORVIX_HOME: the run leaves nothing in the user's
trap 'rm -rf "$home"' EXIT
QUORVIX_HOME="$home" QUORVIX_HEADLESS=1 build-bench/bin/grid_bench "$file" "${2:-3}"
