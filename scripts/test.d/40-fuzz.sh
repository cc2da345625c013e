# libFuzzer runs: a clang build of the plug-in layers with ASan, UBSan and
# fuzzer coverage, then every fuzzer in tests/fuzz for a short while, starting
# from its committed seed corpus (copied, so the committed one stays as it is).
#
#   VE_FUZZ_SECONDS   seconds per fuzzer (default 45)
#   VE_FUZZ_ONLY      run only the fuzzers whose names contain this text
# A fault stops the stage; the reproducer is left as build/fuzz/runs/<name>/crash-*.
set -euo pipefail
seconds=${VE_FUZZ_SECONDS:-45}
build="$VE_ROOT/build/fuzz"
cmake -S "$VE_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DVE_SANITIZE=ON -DVE_FUZZ=ON -DVE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$VE_JOBS" --target ve_fuzzers
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for fuzzer in "$build"/fuzz/fuzz_*; do
  name=$(basename "$fuzzer")
  [ -n "${VE_FUZZ_ONLY:-}" ] && [[ $name != *"$VE_FUZZ_ONLY"* ]] && continue
  seeds="$VE_ROOT/tests/fuzz/corpus/${name#fuzz_}"
  run="$build/runs/$name"
  rm -rf "$run" && mkdir -p "$run/corpus"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$run/corpus/"
  echo "--- $name: $seconds s" >&2
  (cd "$run" && "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 corpus 2>"$run/log") || { tail -n 60 "$run/log" >&2; exit 1; }
  grep -E '^(Done|stat::number_of_executed_units)' "$run/log" >&2 || true
done
