#!/usr/bin/env bash
# Ardour 7, headless (ardour7-lua, Dummy backend): its VST 3 scanner finds
# the bundle, the session loads the plug-in by its class ID, chooses a factory
# program through Ardour's presets (which must not hang) and sets two
# parameters, and exports through it; the export equals the VST 2 build's
# render (the command-line host) at the same settings of the same session
# exported without the plug-in, sample for sample. The track's signal is a
# function of the transport position; in Ardour the plug-in has processed
# silence before the export starts, so the offline render gets a second of
# silence first.
#   ardour_export_test.sh BUNDLE CLI AUDIO_FILES SIGNAL_SCRIPT
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/ardour_export.sh"
bundle=$1 cli=$2 files=$3 signal=$4
ardour_export_setup "$signal"
# Installed for this user, where Ardour looks, and scanned as Ardour scans.
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour takes the scanner's cache only when it is newer than the module by
# a second at least: the copy is made a minute old.
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$bundle")" \
  >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
VE_PLUGIN_TYPE=VST3
VE_PLUGIN_ID=$(grep -o 'uid="[0-9A-F]*"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)
grep -q 'name="Vocal Enhancer"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i || { echo "the scanner did not list it"; exit 1; }
# The factory program "AUTO DE-ESSER", the drive on (index 28) and the output gain (37).
VE_PROGRAM="AUTO DE-ESSER" VE_SET="28=1 37=0.625"
ardour_export_both
"$files" silence-first "$work/dry.wav" "$work/dry-after-silence.wav" 44100
"$cli" render -q -p 4 -s DrvONOFF=1 -s OutGain=0.625 "$work/dry-after-silence.wav" "$work/vst2.wav"
"$files" compare "$work/vst2.wav" "$work/wet.wav" 44100
# The program took effect: without it the render is another.
"$cli" render -q -s DrvONOFF=1 -s OutGain=0.625 "$work/dry-after-silence.wav" "$work/default.wav"
if "$files" compare "$work/default.wav" "$work/wet.wav" 44100 >/dev/null 2>&1; then
  echo "the export sounds as without the program"
  exit 1
fi
