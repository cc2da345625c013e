# Sourced by the Ardour export tests (tests/lv2, tests/vst3): a home of the
# test's own for Ardour 7 headless (ardour7-lua), and the export of the same
# session without and with the plug-in (ardour_export.lua beside this file).
#
#   ardour_export_setup SIGNAL_SCRIPT
#       makes $work (removed at exit unless VE_KEEP is set) with HOME and
#       Ardour's folders in it, the test signal generator SIGNAL_SCRIPT among
#       Ardour's scripts, and an export preset of our own (VE_PRESET)
#   ardour_export_both
#       exports the session without the plug-in into $work/dry.wav and with it
#       (VE_PLUGIN_TYPE, VE_PLUGIN_ID, VE_PROGRAM, VE_SET) into $work/wet.wav
# Skips the test (exit 77) where Ardour is not installed.
command -v ardour7-lua >/dev/null || { echo "ardour7-lua (Debian ardour) not installed"; exit 77; }
ardour_export_lua=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/ardour_export.lua

ardour_export_setup() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  [ -n "${VE_KEEP:-}" ] && trap - EXIT && echo "$work"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
  mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CONFIG_HOME/ardour7/scripts"
  cp "$1" "$XDG_CONFIG_HOME/ardour7/scripts/"
  touch "$XDG_CONFIG_HOME/ardour7/.a7"
  # Ardour's "BWAV 32float Export" format, the file named after the export.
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
}

# ardour7-lua 7.3 now and then crashes (a double free, at start or at
# close_session, with or without a plug-in): what counts is that the export
# finished. A run that did not get there is tried once more; one that hangs
# is stopped by timeout.
ardour_export_session() { # NAME WITH_PLUGIN
  rm -rf "$work/session-$1" "$work/$1"
  mkdir -p "$work/$1"
  VE_SESSION=$work/session-$1 VE_OUT=$work/$1 VE_WITH_PLUGIN=$2 \
    timeout 100 ardour7-lua "$ardour_export_lua" >"$work/$1.log" 2>&1 || true
  grep -qx exported "$work/$1.log"
}

ardour_export_both() {
  local run name exported
  export VE_PLUGIN_TYPE VE_PLUGIN_ID VE_PROGRAM VE_SET
  for run in dry:0 wet:1; do
    name=${run%%:*}
    if ! ardour_export_session "$name" "${run##*:}"; then
      echo "ardour7-lua did not finish the $name export; once more. Its output:"
      grep -v "^\[ERROR\]: Ignored format" "$work/$name.log" | tail -5
      ardour_export_session "$name" "${run##*:}" || { cat "$work/$name.log"; exit 1; }
    fi
    exported=$(find "$work/$name" -name '*.wav' | head -1)
    [ -n "$exported" ] || { echo "no export from the $name session"; cat "$work/$name.log"; exit 1; }
    mv "$exported" "$work/$name.wav"
  done
  grep "plug-in:\|program:" "$work/wet.log"
}
