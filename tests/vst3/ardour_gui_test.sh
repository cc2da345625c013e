#!/usr/bin/env bash
# Ardour 7's GUI as a VST 3 host, under an X server of its own
# (scripts/with-xvfb.sh) with a window manager: a session made headless with
# the plug-in and a factory program is opened in the GUI on the Dummy
# backend, the plug-in's window opened from the mixer strip, and the panel
# embedded in it looks exactly like the panel the command-line host draws for
# the same program: 0 pixels differ.
#   ardour_gui_test.sh BUNDLE VOCAL_ENHANCER_CLI
set -u
bundle=$1 cli=$2
command -v ardour >/dev/null && command -v ardour7-lua >/dev/null || { echo "Ardour 7 (Debian ardour) not installed"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/x11_steps.sh"
work=$(mktemp -d)
ardour_pid=""
cleanup() {
  [ -n "$ardour_pid" ] && kill -9 "$ardour_pid" 2>/dev/null
  [ -n "${VE_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  timeout 20 import -window root "$work/fail.png" 2>/dev/null && cp "$work/fail.png" "${TMPDIR:-/tmp}/ve-vst3-ardour-gui-fail.png"
  tail -5 "$work/ardour.log" >&2
  exit 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$HOME/.vst3"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
CONFIG
cp -r "$bundle" "$HOME/.vst3/"
# Ardour takes the scanner's cache only when it is newer than the module.
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$bundle")" \
  >"$work/scan.log" 2>&1 || fail "the scanner failed"
export VE_UID VE_SESSION=$work/session VE_PROGRAM="AUTO DE-ESSER"
VE_UID=$(grep -o 'uid="[0-9A-F]*"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)
# ardour7-lua 7.3 now and then crashes on its way out: a run counts once it saved.
for _ in 1 2; do
  rm -rf "$VE_SESSION"
  timeout 100 ardour7-lua "$here/ardour_gui.lua" >"$work/lua.log" 2>&1
  grep -qx saved "$work/lua.log" && break
done
grep -qx saved "$work/lua.log" || { cat "$work/lua.log"; fail "no session"; }
echo "session made"

openbox >/dev/null 2>&1 &
wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK || fail "the window manager did not start"
ardour --no-announcements "$VE_SESSION/ve.ardour" >"$work/ardour.log" 2>&1 &
ardour_pid=$!
# The first start of a session in this home: a note that the engine's device
# changed (closed with Return), then the engine dialog, where the Dummy
# backend is chosen.
any_window() { [ -n "$(xdo search --onlyvisible --pid "$ardour_pid" 2>/dev/null | head -n 1)" ]; }
wait_for 60 any_window || fail "Ardour showed no window"
sleep 2
if ! visible "ve - Ardour" && ! visible "Audio/MIDI Setup"; then
  xdo windowactivate "$(xdo search --onlyvisible --pid "$ardour_pid" | head -n 1)" 2>/dev/null
  xdo key Return
fi
wait_for 30 bash -c 'timeout 20 xdotool search --onlyvisible --name "Audio/MIDI Setup|ve - Ardour" >/dev/null' ||
  fail "no engine dialog"
if visible "Audio/MIDI Setup"; then
  setup=$(window_named "Audio/MIDI Setup")
  sleep 2
  click_in "$setup" 288 50 # the audio system menu
  sleep 1
  click_in "$setup" 268 94 # "None (Dummy)"
  sleep 2
  click_in "$setup" 499 352 # Start
fi
wait_for 60 visible "ve - Ardour" || fail "Ardour did not open the session"
echo "session open in Ardour"
main=$(window_named "ve - Ardour")
sleep 3
# On a loaded machine Ardour may still be drawing when a click comes, and the
# click is lost: each step is tried again a few times before the test fails.
opened=0
for attempt in 1 2 3 4; do
  click_in "$main" 1325 72 # the "Mix" button: the mixer window
  sleep 3
  [ $attempt -eq 1 ] && echo "mixer shown"
  click_in "$main" 339 207 1 2 # the plug-in in the track's strip, double-clicked
  if wait_for 20 visible "Vocal Enhancer .by Vendor String."; then
    opened=1
    break
  fi
  echo "the plug-in's window did not open yet (attempt $attempt)"
done
[ $opened -eq 1 ] || fail "the plug-in's window did not open"
editor=$(window_named "Vocal Enhancer .by Vendor String.")
panel=""
find_panel() {
  panel=$(xinfo -tree -id "$editor" | awk '$0 ~ / 619x206\+/ {print $1; exit}')
  [ -n "$panel" ]
}
wait_for 10 find_panel || fail "no 619x206 panel window inside the plug-in's window"
echo "plug-in window open"
sleep 2
timeout 30 import -window "$panel" "$work/ardour-panel.png" || fail "no screenshot"
"$cli" panel "$work/reference.png" --program 4 --quiet || fail "no reference picture"
difference=$(compare -metric AE "$work/ardour-panel.png" "$work/reference.png" null: 2>&1)
[ "$difference" = "0" ] || {
  cp "$work/ardour-panel.png" "$work/reference.png" "${TMPDIR:-/tmp}/" 2>/dev/null
  fail "the embedded panel differs from the panel's picture in $difference pixels"
}
echo "Ardour's GUI: the panel embedded, 0 pixels different from the program's picture"
