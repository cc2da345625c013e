# The concurrency tests (label "tsan") under ThreadSanitizer: one thread
# streams blocks while others automate parameters and switch programs (and,
# in editor_threads_test, the open editor idles on the GUI thread; in
# x11_threads_test, under Xvfb, instances are made on two threads at once and
# two open panels idle on two GUI threads; in x11_fallback_test the editor's
# own fallback thread drives a real X11 panel in turn with the host's idle
# calls, and the host closes it from callbacks).
set -euo pipefail
cmake -S "$VE_ROOT" -B "$VE_ROOT/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVE_TSAN=ON \
  -DVE_BUILD_BENCH=OFF >/dev/null
cmake --build "$VE_ROOT/build/tsan" -j "$VE_JOBS" --target concurrency_test editor_threads_test x11_threads_test x11_fallback_test vst3_threads_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$VE_ROOT/build/tsan" --output-on-failure -j "$VE_JOBS" -L tsan
