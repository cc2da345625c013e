# Windows: the 32-bit (reference) and 64-bit DLLs cross-built with mingw-w64,
# their tests run under wine. The audio comparison needs the native build's
# host program and plug-in from the native tree of stage 10 (brought up to
# date here, so that the stage also runs on its own).
set -euo pipefail
native="$VE_ROOT/build/native"
[ -f "$native/CMakeCache.txt" ] || cmake -S "$VE_ROOT" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j "$VE_JOBS" --target ve_host_check VocalEnhancer ve_clap_host_check VocalEnhancerClap ve_vst3_host_check VocalEnhancerVst3
# Wine must not find a desktop of the caller's session; the editor test starts its own X server.
unset DISPLAY
for target in win32:i686 win64:x86_64; do
  dir="$VE_ROOT/build/${target%%:*}"
  cmake -S "$VE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$VE_ROOT/cmake/toolchain-mingw-${target##*:}.cmake" \
    -DVE_NATIVE_BUILD_DIR="$native" >/dev/null
  cmake --build "$dir" -j "$VE_JOBS"
  ctest --test-dir "$dir" --output-on-failure -j "$VE_JOBS"
  # On CI the wine prefixes (over a gigabyte for 64 bits, even with the
  # clones' DLLs hard-linked) go once their tree's tests have passed.
  if [ -n "${CI:-}" ]; then
    for prefix in "$dir"/wineprefix*; do
      [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
    rm -rf "$dir"/wineprefix*
  fi
done
