#!/usr/bin/env bash
# Builds the Word stand-in speller benchmark (Release) and times the office speller's CheckText
# through office/word.h over generated German segments (5-20 words from Debian's de_DE word
# list, 3% misspelt, seeded) against libhunspell's spell on the same words, cut beforehand.
#   bench/office_speller/run.sh [segments]
set -euo pipefail
cd "$(dirname "$0")/../.."
segments="${1:-20000}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
cmake --build build-bench --target office_speller_bench >/dev/null
home="build-bench/bench/office_speller_home"
rm -rf "$home" && mkdir -p "$home"
QUORVIX_HOME="$PWD/$home" QUORVIX_HEADLESS=1 build-bench/bin/office_speller_bench "$segments"
