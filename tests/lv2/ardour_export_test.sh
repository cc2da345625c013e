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
command -v ardour7-lua >/dev/null || { echo "ardour7-lua (Debian ardour) not installed"; exit 77; }
export LV2_PATH=$1:/usr/lib/lv2
cli=$2 files=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${VE_KEEP:-}" ] && trap - EXIT && echo "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$here/ardour_test_signal.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
# An export preset of our own: Ardour's "BWAV 32float Export" format, the
# file named after the export.
export VE_PRESET=5b0e4a52-6c1f-4d1e-9a0b-7e3c2f1a9d01
cat >"$XDG_CONFIG_HOME/ardour7/export/ve-float.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$VE_PRESET" name="VE float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
  </ExportFilename>
</ExportPreset>
PRESET
export VE_URI=urn:vocal-enhancer:lv2:vocal-enhancer
# ardour7-lua 7.3 now and then crashes (a double free, at start or at
# close_session, with or without this plug-in): what counts is that the
# export finished. A run that did not get there is tried once more.
export_session() { # NAME WITH_PLUGIN
  rm -rf "$work/session-$1" "$work/$1"
  mkdir -p "$work/$1"
  VE_SESSION=$work/session-$1 VE_OUT=$work/$1 VE_WITH_PLUGIN=$2 \
    timeout 100 ardour7-lua "$here/ardour_export.lua" >"$work/$1.log" 2>&1 || true
  grep -qx exported "$work/$1.log"
}
for run in dry:0 wet:1; do
  name=${run%%:*}
  if ! export_session "$name" "${run##*:}"; then
    echo "ardour7-lua did not finish the $name export; once more. Its output:"
    grep -v "^\[ERROR\]: Ignored format" "$work/$name.log" | tail -5
    export_session "$name" "${run##*:}" || { cat "$work/$name.log"; exit 1; }
  fi
  exported=$(find "$work/$name" -name '*.wav' | head -1)
  [ -n "$exported" ] || { echo "no export from the $name session"; cat "$work/$name.log"; exit 1; }
  mv "$exported" "$work/$name.wav"
done
grep "plug-in:" "$work/wet.log"
"$files" silence-first "$work/dry.wav" "$work/dry-after-silence.wav" 44100
"$cli" render -q "$work/dry-after-silence.wav" "$work/vst2.wav"
"$files" compare "$work/vst2.wav" "$work/wet.wav" 44100
