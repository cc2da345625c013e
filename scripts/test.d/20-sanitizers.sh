# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (tests labelled "nosan" are left out: they run foreign binaries).
set -euo pipefail
cmake -S "$VE_ROOT" -B "$VE_ROOT/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVE_SANITIZE=ON -DVE_BUILD_BENCH=OFF >/dev/null
cmake --build "$VE_ROOT/build/asan" -j "$VE_JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$VE_ROOT/scripts/lsan-suppressions.txt" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$VE_ROOT/build/asan" --output-on-failure -j "$VE_JOBS" -LE nosan
