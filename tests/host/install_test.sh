#!/usr/bin/env bash
# The install layout: bin/vocal-enhancer finds lib/vst/VocalEnhancer.so on
# its own and renders through it.
#   install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/vocal-enhancer"
test -f "$prefix/lib/vst/VocalEnhancer.so"
"$prefix/bin/vocal-enhancer" info | grep -qx "plug-in:       $prefix/lib/vst/VocalEnhancer.so"
"$prefix/bin/vocal-enhancer" render -q --demo "$prefix/demo.wav"
test -s "$prefix/demo.wav"
