#!/usr/bin/env bash
# Instructions per stereo frame of one processReplacing callback of ours
# (engine and plug-in layer; every section on, or the recipe program) at
# blocks of 32, 64, 128 and 512 frames, counted by valgrind's callgrind:
#
#   bench/peers/instructions.sh build/native/bench/peers/peer_bench [all-on|recipe]
#
# Counts the instructions inside the VST 2 processReplacing entry (inclusive)
# and divides by the frames it processed.
set -euo pipefail
bench=${1:?path to peer_bench}
chain=${2:-all-on}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for block in 32 64 128 512; do
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bench" \
    --benchmark_filter="^BM_Chain/ours/${chain}/${block}\$" --benchmark_repetitions=1 \
    --benchmark_min_time=0.01 >/dev/null 2>&1
  { callgrind_annotate --inclusive=yes --tree=caller "$out" 2>/dev/null || true; } |
    grep -E "=>.*processReplacingThunk" | head -n 1 |
    sed -E "s/^ *([0-9,]+).*\(([0-9,]+)x\)$/\1 \2/" | tr -d , |
    awk -v block="$block" -v chain="$chain" '{ printf "block %-4d %7.1f instructions per stereo frame (callback, %s)\n", block, $1 / ($2 * block), chain }'
done
