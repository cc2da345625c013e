#!/usr/bin/env bash
# Runs a command under an X server of its own:
#   with-xvfb.sh [-s "server arguments"] command [arguments...]
# The server picks a free display number itself (-displayfd), so any number
# of these may start at once, from any build tree, without a lock. DISPLAY is
# set for the command; the server is stopped when the command ends, and the
# command's exit status is returned.
set -u
server_args=(-screen 0 1024x768x24)
if [ "${1:-}" = "-s" ]; then
  read -r -a server_args <<< "$2"
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: with-xvfb.sh [-s \"server arguments\"] command [arguments...]" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/ve-xvfb.XXXXXX")
Xvfb -displayfd 3 -nolisten tcp -noreset "${server_args[@]}" 3>"$dir/display" >"$dir/log" 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
for _ in $(seq 1 400); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "with-xvfb.sh: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 2
  fi
  sleep 0.025
done
[ -s "$dir/display" ] || { echo "with-xvfb.sh: Xvfb gave no display number" >&2; exit 2; }
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
