#!/usr/bin/env bash
# Builds the GDI benchmarks (Release) and runs them: the grid, then the X11 run on a private
# Xvfb server (skipped, saying so, without Xvfb).
#   bench/gdi/run.sh [frames-per-round [x11-frames-per-round]]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target gdi_grid_bench gdi_x11_bench >/dev/null
build-bench/bin/gdi_grid_bench "${1:-20}"
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: the X11 run is skipped"
  exit 0
fi
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null; }
home="$(mktemp -d)"  # its own $QUORVIX_HOME: the run leaves nothing in the user's
trap 'kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$home"' EXIT
read -r -u "${XVFB[0]}" number
QUORVIX_HOME="$home" build-bench/bin/gdi_x11_bench ":$number" "${2:-60}"
