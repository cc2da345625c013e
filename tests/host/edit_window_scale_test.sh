#!/usr/bin/env bash
# vocal-enhancer edit under an X server of its own: the panel's window is
# 619 x 206, and 1238 x 412 on a desktop that says GDK_SCALE=2 (the host asks
# the plug-in for the desktop's scale before it takes the editor's size).
#   edit_window_scale_test.sh VOCAL_ENHANCER
set -u
cli=$1
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no X display"; exit 77; }
status=0
check() { # GDK_SCALE value ("" for none), expected geometry
  local scale=$1 expected=$2 pid window geometry
  if [ -n "$scale" ]; then
    GDK_SCALE=$scale "$cli" edit --demo --seconds 20 -q &
  else
    env -u GDK_SCALE "$cli" edit --demo --seconds 20 -q &
  fi
  pid=$!
  window=$(timeout 15 xdotool search --sync --class VocalEnhancer | head -n 1)
  geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ "$geometry" = "$expected" ]; then
    echo "GDK_SCALE=${scale:-unset}: $geometry"
  else
    echo "GDK_SCALE=${scale:-unset}: window $geometry, expected $expected" >&2
    status=1
  fi
}
check "" 619x206
check 2 1238x412
check 1 619x206
exit $status
