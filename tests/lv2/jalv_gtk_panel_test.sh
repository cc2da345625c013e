#!/usr/bin/env bash
# The panel in a real LV2 host: jalv.gtk3 (embedding the X11 UI through suil)
# under an X server of the test's own, on a JACK server of its own with the
# dummy driver.
#  - The embedded panel, as jalv first shows it, equals the headless picture
#    of the panel (the command-line host's "panel") pixel for pixel.
#  - With audio flowing the meters move (the panel's pixels change).
#  - A drag on the output gain knob changes that port's value in the host:
#    the plug-in's output falls.
#  - Started with a factory preset, jalv sets every port and its port events
#    move the panel's controls: the panel equals the headless picture of
#    that program.
#  - With GDK_SCALE=2 (a desktop at 200 %) the panel is 1238 x 412 and equals
#    the headless picture at scale 2.
#   jalv_gtk_panel_test.sh LV2_DIR CLI AUDIO_FILES   (run under with-xvfb.sh)
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
for tool in jackd jalv.gtk3 jack_metro jack_rec jack_connect jack_lsp xdotool xwininfo import compare; do
  command -v $tool >/dev/null || { echo "$tool not installed"; exit 77; }
done
export LV2_PATH=$1:/usr/lib/lv2
cli=$2 files=$3
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
source "$(dirname "$0")/jack_common.sh" "$1"
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

"$cli" panel "$work/headless.png" >/dev/null

start_jackd
pids=($jackd_pid)
jalv.gtk3 --jack-name=ve -x --print-controls urn:vocal-enhancer:lv2:vocal-enhancer >"$work/jalv.log" 2>&1 &
pids=($! "${pids[@]}")
# The panel's own window: 619 x 206 at the origin of the socket suil made.
wait_for "xwininfo -root -tree | grep -q ' 619x206+0+0 '"
panel=$(xwininfo -root -tree | grep ' 619x206+0+0 ' | tail -1 | awk '{print $1}')
sleep 1 # the first idle passes paint it
import -window "$panel" "$work/embedded.png"
fail=0
diff=$(differing_pixels "$work/headless.png" "$work/embedded.png")
echo "embedded panel against the headless picture: $diff pixels differ"
[ "$diff" = 0 ] || fail=1

record_peak() {
  jack_rec -f "$work/$1.wav" -d 1 -b 16 ve:out_left ve:out_right >/dev/null 2>&1
  "$files" peak "$work/$1.wav"
}
jack_metro -n metro -b 600 -f 440 -A 0.5 -D 80 >/dev/null 2>&1 &
pids=($! "${pids[@]}")
wait_for "jack_lsp | grep -qx metro:600_bpm"
jack_connect metro:600_bpm ve:in_left
jack_connect metro:600_bpm ve:in_right
before=$(record_peak before)
import -window "$panel" "$work/playing.png"
moved=$(differing_pixels "$work/headless.png" "$work/playing.png")
echo "with audio: $moved pixels differ from the resting panel"
[ "$moved" != 0 ] || { echo "the meters did not move"; fail=1; }

# The output gain knob (19 x 19 at 571,37): press above its centre, then
# turn it down to near its minimum (down and to the left of the centre).
eval "$(xdotool getwindowgeometry --shell "$panel")"
xdotool mousemove $((X + 580)) $((Y + 40)) mousedown 1 sleep 0.2 \
  mousemove $((X + 575)) $((Y + 52)) sleep 0.2 mousemove $((X + 569)) $((Y + 57)) sleep 0.3 mouseup 1
sleep 0.5
after=$(record_peak after)
echo "output peak before the drag $before, after $after"
awk -v b="$before" -v a="$after" 'BEGIN { exit !(b > 0.05 && a < b * 0.5) }' ||
  { echo "the drag did not reach the plug-in"; fail=1; }

# A second jalv with a factory preset (no audio: the meters rest).
for p in "${pids[@]}"; do [ "$p" = "$jackd_pid" ] || stop "$p"; done
pids=($jackd_pid)
"$cli" panel -p "AUTO DE-ESSER" "$work/headless-preset.png" >/dev/null
jalv.gtk3 --jack-name=ve -x --preset=urn:vocal-enhancer:lv2:vocal-enhancer:preset:auto-de-esser \
  urn:vocal-enhancer:lv2:vocal-enhancer >"$work/jalv-preset.log" 2>&1 &
pids=($! "${pids[@]}")
wait_for "xwininfo -root -tree | grep -q ' 619x206+0+0 '"
panel=$(xwininfo -root -tree | grep ' 619x206+0+0 ' | tail -1 | awk '{print $1}')
sleep 1
import -window "$panel" "$work/embedded-preset.png"
diff=$(differing_pixels "$work/headless-preset.png" "$work/embedded-preset.png")
echo "with the preset AUTO DE-ESSER: $diff pixels differ from the headless picture of that program"
[ "$diff" = 0 ] || fail=1

# A desktop at 200 %: jalv (GTK) scales its own window, the panel shows itself
# at twice its size.
for p in "${pids[@]}"; do [ "$p" = "$jackd_pid" ] || stop "$p"; done
pids=($jackd_pid)
"$cli" panel --scale 2 "$work/headless-2x.png" >/dev/null
GDK_SCALE=2 jalv.gtk3 --jack-name=ve -x urn:vocal-enhancer:lv2:vocal-enhancer >"$work/jalv-2x.log" 2>&1 &
pids=($! "${pids[@]}")
wait_for "xwininfo -root -tree | grep -q ' 1238x412+0+0 '"
panel=$(xwininfo -root -tree | grep ' 1238x412+0+0 ' | tail -1 | awk '{print $1}')
sleep 1
import -window "$panel" "$work/embedded-2x.png"
diff=$(differing_pixels "$work/headless-2x.png" "$work/embedded-2x.png")
echo "with GDK_SCALE=2: the panel is 1238x412, $diff pixels differ from the headless picture at scale 2"
[ "$diff" = 0 ] || fail=1
[ $fail = 0 ] || tail -20 "$work/jalv.log"
exit $fail
