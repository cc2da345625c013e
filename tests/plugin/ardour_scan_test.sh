#!/usr/bin/env bash
# Runs Ardour's VST 2 scanner on the plug-in and checks what it reports.
set -euo pipefail
plugin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$plugin" "$work/VocalEnhancer.so"
out=$(HOME=$work XDG_CACHE_HOME=$work/cache LD_LIBRARY_PATH=/usr/lib/ardour7 \
  timeout 30 /usr/lib/ardour7/ardour-vst-scanner -f -v "$work/VocalEnhancer.so" 2>&1)
echo "$out"
fail=0
check() { grep -q -- "$1" <<<"$out" || { echo "missing in scanner output: $1"; fail=1; }; }
check 'name="Effect"'
check 'creator="Vendor String"'
check 'id="1749906554"'
check 'n_inputs="2"'
check 'n_outputs="2"'
check 'can_process_replace="1"'
check 'is_instrument="0"'
check 'has_editor="1"'
exit $fail
