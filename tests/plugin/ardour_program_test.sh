#!/usr/bin/env bash
# A program chosen in Ardour 7 (headless, through the same preset call as its
# preset menu) after every parameter was changed: Ardour's stored controls,
# the session file's saved values and the controls of the session loaded
# again all equal the program's values (so a Write pass, which writes the
# stored controls, plays the program).
#   ardour_program_test.sh PLUGIN CLI
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
command -v ardour7-lua >/dev/null || { echo "ardour7-lua (Debian ardour) not installed"; exit 77; }
[ -x /usr/lib/ardour7/ardour-vst-scanner ] || { echo "Ardour's VST scanner not installed"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$work/vst"
cp "$1" "$work/vst/VocalEnhancer.so"
# Ardour takes a scan's cache only when it is newer than the plug-in.
touch -d '2020-01-01' "$work/vst/VocalEnhancer.so"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-lxvst" value="$work/vst"/>
  </Config>
</Ardour>
CONFIG
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 30 /usr/lib/ardour7/ardour-vst-scanner -f "$work/vst/VocalEnhancer.so" \
  >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
export VE_SESSION=$work/session
# ardour7-lua 7.3 now and then crashes on its way out (see
# tests/lv2/ardour_export_test.sh); a run counts when it printed what it was to print.
run() { # MODE MARK
  for _ in 1 2; do
    VE_MODE=$1 timeout 100 ardour7-lua "$here/ardour_program.lua" >"$work/$1.log" 2>&1 || true
    [ "$(grep -c "^$2 " "$work/$1.log")" = 39 ] && return 0
    [ "$1" = save ] && rm -rf "$VE_SESSION"
  done
  cat "$work/$1.log"
  exit 1
}
run save control
grep -qx saved "$work/save.log"
run load restored

# The program's values as the plug-in has them.
"$2" --plugin "$1" -p "VOICE LEVELLER" info --json | grep -o '"index": [0-9]*, "name": "[^"]*", "default": [^,]*, "value": [^,]*' |
  awk -F'"value": ' '{ print $2 }' >"$work/expected"
[ "$(wc -l <"$work/expected")" = 39 ] || { echo "no values from the plug-in"; exit 1; }
# The session file's saved value of every parameter.
grep -o '<Controllable name="[^"]*" id="[0-9]*" flags="[^"]*" value="[^"]*" parameter="[0-9]*"' "$VE_SESSION/ve.ardour" |
  sed 's/.*value="\([^"]*\)" parameter="\([0-9]*\)"/\2 \1/' | sort -n | awk '{ print $2 }' >"$work/saved"

fail=0
compare() { # WHAT FILE
  paste "$work/expected" "$2" | awk -v what="$1" '{ d = $1 - $2; if (d < 0) d = -d;
      if (d > 1e-5) { print what " " NR - 1 ": " $2 ", the program has " $1; bad = 1 } } END { exit bad || NR != 39 }' ||
    fail=1
}
compare "Ardour's control" <(grep '^control ' "$work/save.log" | awk '{ print $3 }')
compare "saved value" "$work/saved"
compare "control after loading" <(grep '^restored ' "$work/load.log" | awk '{ print $3 }')
[ $fail = 0 ] && echo "VOICE LEVELLER: Ardour's 39 controls, their saved values and the reloaded ones are the program's"
exit $fail
