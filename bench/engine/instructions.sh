#!/usr/bin/env bash
# Instructions per stereo sample of each engine benchmark, counted by
# valgrind's callgrind (stable where timings are noisy):
#
#   bench/engine/instructions.sh build/bench/engine/engine_bench [filter-regex]
#
# Counts the instructions inside engineProcessReplacing (inclusive) and
# divides by the frames it processed (512 per call).
set -euo pipefail
bench=${1:?path to engine_bench}
filter=${2:-.}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for name in $("$bench" --benchmark_list_tests | grep -E "$filter"); do
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bench" --benchmark_filter="^${name}\$" \
    --benchmark_min_time=0.01 >/dev/null 2>&1
  { callgrind_annotate --inclusive=yes --tree=caller "$out" 2>/dev/null || true; } |
    grep -E "=>.*engineProcessReplacing" | head -n 1 |
    sed -E 's/^ *([0-9,]+).*\(([0-9,]+)x\)$/\1 \2/' | tr -d , |
    awk -v name="$name" '{ printf "%-32s %7.1f instructions per stereo sample\n", name, $1 / ($2 * 512) }'
done
