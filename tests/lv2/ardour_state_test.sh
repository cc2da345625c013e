#!/usr/bin/env bash
# State in Ardour 7 (headless): choosing a factory preset sets every port to
# the preset's value; a saved session, loaded again, restores every
# parameter.
#   ardour_state_test.sh LV2_DIR
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
command -v ardour7-lua >/dev/null || { echo "ardour7-lua (Debian ardour) not installed"; exit 77; }
export LV2_PATH=$1:/usr/lib/lv2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7"
export VE_URI=urn:vocal-enhancer:lv2:vocal-enhancer VE_SESSION=$work/session
# ardour7-lua 7.3 now and then crashes on its way out (see
# ardour_export_test.sh); a run counts when it printed what it was to print.
run() { # MODE MARK
  for _ in 1 2; do
    VE_MODE=$1 timeout 100 ardour7-lua "$here/ardour_state.lua" >"$work/$1.log" 2>&1 || true
    [ "$(grep -c "^$2 " "$work/$1.log")" = 39 ] && return 0
    [ "$1" = save ] && rm -rf "$VE_SESSION"
  done
  cat "$work/$1.log"
  exit 1
}
run save preset
grep -qx saved "$work/save.log"
run load restored

fail=0
# The preset's values from the bundle, in parameter order.
awk '/rdfs:label "AUTO DE-ESSER"/ { on = 1 } on && /pset:value/ { print $2 } on && / \.$/ { on = 0 }' \
  "$1/VocalEnhancer.lv2/presets.ttl" >"$work/expected"
[ "$(wc -l <"$work/expected")" = 39 ] || { echo "preset not found in presets.ttl"; exit 1; }
grep '^preset ' "$work/save.log" | awk '{ print $3 }' | paste "$work/expected" - |
  awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > 1e-7) { print "preset port " NR - 1 ": " $2 ", expected " $1; bad = 1 } }
       END { exit bad }' || fail=1
[ "$(grep -c '^set ' "$work/save.log")" = 39 ] || { echo "not every parameter was set"; fail=1; }
paste <(grep '^set ' "$work/save.log") <(grep '^restored ' "$work/load.log") |
  awk '{ if ($2 != $5 || $3 != $6) { print "parameter " $2 ": " $6 " after loading, " $3 " saved"; bad = 1 } } END { exit bad }' ||
  fail=1
[ $fail = 0 ] && echo "preset: 39 ports set; session: 39 parameters restored"
exit $fail
