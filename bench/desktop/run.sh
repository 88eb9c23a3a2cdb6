#!/usr/bin/env bash
# The desktop program at scale: bin/QVFront (the optimised build in build/) on a private Xvfb,
# driven by keys and clicks, on generated XLIFF projects of 20,000 and 200,000 units (or the
# counts given; bench/peer's generator, the four text checks and the terminology check's
# repeated words). Per size: the check through the menu, a "Duplicate words" finding selected
# and then another, and the project saved with "Yes" when the program is closed; each a run
# of the program of its own, best of the runs asked for (default 1).
#   bench/desktop/run.sh [--runs N] [units...]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=1
if [ "${1:-}" = --runs ]; then runs="$2"; shift 2; fi
[ $# -gt 0 ] || set -- 20000 200000
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (package xvfb)" >&2; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BENCH=ON >/dev/null
cmake --build build --target desktop desktop_bench >/dev/null
dir=build/bench-desktop
mkdir -p "$dir"
work="$(mktemp -d "$PWD/$dir/run.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# One operation on a fresh copy of the project in a fresh home: the driver's figures.
one() {  # units op
  local w="$work/$2"
  rm -rf "$w"
  mkdir -p "$w"
  sed "s|@DOCUMENT@|peer_$1.xlf|" bench/desktop/desktop.qvproject.in >"$w/desktop_$1.qvproject"
  ln -s "$PWD/$dir/peer_$1.xlf" "$w/peer_$1.xlf"
  build/bin/desktop_bench "$PWD/build/bin" "$w/desktop_$1.qvproject" "$w" "$2"
}
# The lowest line by its first figure of N runs.
best() {  # units op
  for ((r = 0; r < runs; ++r)); do one "$1" "$2"; done | sort -n -k1 | head -1
}

echo "desktop program, best of $runs (load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%8s %9s %9s %7s %10s %9s %8s %9s %8s %8s %8s %9s %7s %8s\n' units "check ms" "shown ms" painted \
  "answers ms" "counts ms" "peak MB" "select ms" "other ms" "peak MB" "save ms" "shown ms" painted "peak MB"
for n in "$@"; do
  doc="$dir/peer_$n.xlf"
  [ "$doc" -nt bench/peer/make_peer_xliff.py ] || python3 bench/peer/make_peer_xliff.py "$doc" "$n"
  read -r c_ms p_ms painted a_ms n_ms c_kb <<<"$(best "$n" check)"
  read -r s1 s2 s_kb <<<"$(best "$n" select)"
  read -r v_ms v_end v_kb v_p v_painted <<<"$(best "$n" save)"
  printf '%8d %9.0f %9.0f %7s %10.0f %9.0f %8.1f %9.1f %8.1f %8.1f %8.0f %9.0f %7s %8.1f\n' "$n" "$c_ms" "$p_ms" \
    "$painted" "$a_ms" "$n_ms" "$(echo "$c_kb / 1024" | bc -l)" "$s1" "$s2" "$(echo "$s_kb / 1024" | bc -l)" \
    "$v_ms" "$v_p" "$v_painted" "$(echo "$v_kb / 1024" | bc -l)"
done
