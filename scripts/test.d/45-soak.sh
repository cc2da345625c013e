# The full soak: one hour of audio at 44.1 kHz through the release build's
# effect (random automation every block, random program changes, changing
# block sizes), checked for non-finite output, allocations in the audio
# callbacks and the meter queue's length. The ctest run of the same test
# (stages 10 and 20) covers one minute.
#
#   VE_SOAK_SECONDS   seconds of audio (default 3600)
#   VE_SOAK_SEED      random seed (default 1, so that every CI run is the same)
set -euo pipefail
build="$VE_ROOT/build/native"
if [ ! -x "$build/tests/soak/soak_test" ]; then
  cmake -S "$VE_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$VE_JOBS" --target soak_test
fi
export VE_SOAK_SECONDS=${VE_SOAK_SECONDS:-3600}
export VE_SOAK_SEED=${VE_SOAK_SEED:-1}
echo "--- soak: $VE_SOAK_SECONDS s of audio, seed $VE_SOAK_SEED" >&2
"$build/tests/soak/soak_test" --gtest_brief=1
