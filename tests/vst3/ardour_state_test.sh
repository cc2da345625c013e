#!/usr/bin/env bash
# State in Ardour 7 (headless): a factory program chosen through Ardour's
# presets returns (Ardour 7.3 hangs when a plug-in calls back into it from
# inside its program change) and the plug-in's state that Ardour then saves
# holds the program and its values; a saved session, loaded again, restores
# every parameter, and the plug-in's own state (the values and the current
# program) that Ardour keeps in the session file comes back the same.
#   ardour_state_test.sh BUNDLE EXPECTED_PROGRAM_VALUES
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
command -v ardour7-lua >/dev/null || { echo "ardour7-lua (Debian ardour) not installed"; exit 77; }
bundle=$1 expected=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${VE_KEEP:-}" ] && trap - EXIT && echo "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$HOME/.vst3"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour takes the scanner's cache only when it is newer than the module.
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$bundle")" \
  >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
export VE_UID VE_SESSION=$work/session
VE_UID=$(grep -o 'uid="[0-9A-F]*"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)
# ardour7-lua 7.3 now and then crashes on its way out (see
# ardour_export_test.sh); a run counts when it printed what it was to
# print. One that hangs is stopped by timeout and fails.
run() { # MODE MARK LAST
  for _ in 1 2; do
    local rc=0
    VE_MODE=$1 timeout 100 ardour7-lua "$here/ardour_state.lua" >"$work/$1.log" 2>&1 || rc=$?
    [ $rc = 124 ] && { echo "ardour7-lua hung ($1)"; tail -5 "$work/$1.log"; exit 1; }
    [ "$(grep -c "^$2 " "$work/$1.log")" = 39 ] && grep -qx "$3" "$work/$1.log" && return 0
    [ "$1" = save ] && rm -rf "$VE_SESSION"
  done
  cat "$work/$1.log"
  exit 1
}
run save set saved
grep -qx "program chosen" "$work/save.log"
run load restored "saved again"

fail=0
# The plug-in's state record in a snapshot, as hexadecimal bytes: Ardour
# keeps it inside a preset file image (base64), the record after its
# 48-byte header: magic, version, size, program, count, the 39 values.
chunk() {
  sed -n '/<chunk>/,/<\/chunk>/p' "$1" | tr -d ' \n' | sed 's:.*<chunk>\(.*\)</chunk>.*:\1:' | base64 -d |
    od -An -tx1 -v | tr -d ' \n' | cut -c97-456
}
program=$(chunk "$VE_SESSION/program.ardour")
[ "${program:0:8}" = 56457374 ] || { echo "no state record in the program snapshot: $program"; exit 1; }
[ "${program:24:8}" = 04000000 ] || { echo "program in the state after the change: ${program:24:8}"; fail=1; }
[ "$(echo "${program:40:312}" | fold -w8)" = "$(cat "$expected")" ] ||
  { echo "the values after the program change are not the program's"; fail=1; }
paste <(grep '^set ' "$work/save.log") <(grep '^restored ' "$work/load.log") |
  awk '{ if ($2 != $5 || $3 != $6) { print "parameter " $2 ": " $6 " after loading, " $3 " saved"; bad = 1 } } END { exit bad }' ||
  fail=1
# The state record in both later snapshots: the same bytes, still program 4.
first=$(chunk "$VE_SESSION/ve.ardour") again=$(chunk "$VE_SESSION/again.ardour")
[ -n "$first" ] && [ "$first" = "$again" ] || { echo "the plug-in's state changed on the way: $first / $again"; fail=1; }
[ "${first:24:8}" = 04000000 ] || { echo "program in the state: ${first:24:8}"; fail=1; }
[ $fail = 0 ] && echo "program: chosen, in the state; session: 39 parameters and the program restored"
exit $fail
