#!/usr/bin/env bash
# Ardour 7, headless (ardour7-lua, Dummy backend), loads the LV2 plug-in by
# its URI and exports a session through it; the export equals the VST 2
# build's render (the command-line host) of the same session exported
# without the plug-in, sample for sample. The track's signal is a function of
# the transport position (silence while it stands), so both sessions export
# the same input. In Ardour the plug-in has processed silence before the
# export starts, so the offline render gets a second of silence first.
#   ardour_export_test.sh LV2_DIR CLI AUDIO_FILES
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/ardour_export.sh"
export LV2_PATH=$1:/usr/lib/lv2
cli=$2 files=$3
ardour_export_setup "$here/ardour_test_signal.lua"
VE_PLUGIN_TYPE=LV2 VE_PLUGIN_ID=urn:vocal-enhancer:lv2:vocal-enhancer
ardour_export_both
"$files" silence-first "$work/dry.wav" "$work/dry-after-silence.wav" 44100
"$cli" render -q "$work/dry-after-silence.wav" "$work/vst2.wav"
"$files" compare "$work/vst2.wav" "$work/wet.wav" 44100
