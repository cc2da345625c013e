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
command -v ardour7-lua >/dev/null || { echo "ardour7-lua (Debian ardour) not installed"; exit 77; }
bundle=$1 cli=$2 files=$3 signal=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${VE_KEEP:-}" ] && trap - EXIT && echo "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CONFIG_HOME/ardour7/scripts" "$HOME/.vst3"
cp "$signal" "$XDG_CONFIG_HOME/ardour7/scripts/"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
# Installed for this user, where Ardour looks, and scanned as Ardour scans.
cp -r "$bundle" "$HOME/.vst3/"
# Ardour takes the scanner's cache only when it is newer than the module by
# a second at least: the copy is made a minute old.
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$bundle")" \
  >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
export VE_UID
VE_UID=$(grep -o 'uid="[0-9A-F]*"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)
grep -q 'name="Vocal Enhancer"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i || { echo "the scanner did not list it"; exit 1; }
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
# The factory program "AUTO DE-ESSER", the drive on (index 28) and the output gain (37).
export VE_PROGRAM="AUTO DE-ESSER" VE_SET="28=1 37=0.625"
# ardour7-lua 7.3 now and then crashes (a double free, at start or at
# close_session, with or without a plug-in): what counts is that the
# export finished. A run that did not get there is tried once more; one
# that hangs is stopped by timeout.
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
grep "plug-in:\|program:" "$work/wet.log"
"$files" silence-first "$work/dry.wav" "$work/dry-after-silence.wav" 44100
"$cli" render -q -p 4 -s DrvONOFF=1 -s OutGain=0.625 "$work/dry-after-silence.wav" "$work/vst2.wav"
"$files" compare "$work/vst2.wav" "$work/wet.wav" 44100
# The program took effect: without it the render is another.
"$cli" render -q -s DrvONOFF=1 -s OutGain=0.625 "$work/dry-after-silence.wav" "$work/default.wav"
if "$files" compare "$work/default.wav" "$work/wet.wav" 44100 >/dev/null 2>&1; then
  echo "the export sounds as without the program"
  exit 1
fi
