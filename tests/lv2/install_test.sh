#!/usr/bin/env bash
# cmake --install puts the LV2 bundle into <prefix>/lib/lv2, where lilv finds
# it with its plug-in, UI and presets.
#   install_test.sh BUILD_DIR
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
command -v lv2info >/dev/null || { echo "lv2info (lilv-utils) not installed"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
bundle=$prefix/lib/lv2/VocalEnhancer.lv2
for f in manifest.ttl vocal_enhancer.ttl presets.ttl vocal_enhancer.so vocal_enhancer_ui.so; do
  test -f "$bundle/$f" || { echo "missing: $bundle/$f"; exit 1; }
done
info=$(LV2_PATH=$prefix/lib/lv2 lv2info urn:vocal-enhancer:lv2:vocal-enhancer)
grep -qF "Binary:            file://$bundle/vocal_enhancer.so" <<<"$info"
grep -qF "Binary: file://$bundle/vocal_enhancer_ui.so" <<<"$info"
grep -qF "VOCAL GATE" <<<"$info"
