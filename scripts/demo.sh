#!/usr/bin/env bash
# Installs the packages the build needs (not those only the tests need:
# scripts/test.sh installs those), builds the native tree (build/native: the
# plug-in, the command-line host, the tests), then renders the built-in demo
# signal (a few seconds of a voice-like test signal) through the real plug-in
# binary into out/demo-enhanced.wav, with the unprocessed signal beside it.
#
#   scripts/demo.sh [vocal-enhancer render options]   e.g. --program "VOCAL GATE"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" --build
build="$root/build/native"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${VE_JOBS:-4}"
mkdir -p "$root/out"
"$build/bin/vocal-enhancer" render --demo "$root/out/demo-enhanced.wav" --dry "$root/out/demo-dry.wav" "$@"
echo
echo "The enhanced demo is in $root/out/demo-enhanced.wav"
echo "(the unprocessed demo signal, for comparison: $root/out/demo-dry.wav)"
