# Native (Linux x86_64) release build, all tests.
set -euo pipefail
cmake -S "$VE_ROOT" -B "$VE_ROOT/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$VE_ROOT/build/native" -j "$VE_JOBS"
ctest --test-dir "$VE_ROOT/build/native" --output-on-failure -j "$VE_JOBS"
