# Sourced by the tests that drive a real host's GUI with xdotool under
# Xvfb (Qtractor, Ardour): waiting, finding windows and clicking in them.
# Every X tool call is bounded: on a busy machine a call can wait on a
# window that is going away.

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_for() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
xdo() { timeout 20 xdotool "$@"; }
xinfo() { timeout 20 xwininfo "$@"; }
# The first visible window whose title matches $1; fails when there is none.
window_named() {
  local id
  id=$(xdo search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
  [ -n "$id" ] && echo "$id"
}
visible() { [ -n "$(window_named "$1")" ]; }
# click_in WINDOW X Y [BUTTON [REPEAT]]: a click at X, Y inside WINDOW.
click_in() {
  local x y
  x=$(xinfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xinfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
  [ -n "$x" ] && [ -n "$y" ] && xdo mousemove $((x + $2)) $((y + $3)) click --repeat "${5:-1}" --delay 80 "${4:-1}"
}
