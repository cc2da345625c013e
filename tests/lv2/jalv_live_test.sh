#!/usr/bin/env bash
# A live run: a JACK server with the dummy driver (a server of the test's
# own), jalv running the plug-in, a metronome into its inputs and a recorder
# on its outputs. Audio comes out, the meter outputs move away from rest and
# a control set through jalv's console reaches the plug-in. Periods the
# machine missed while the audio flowed (xruns: the server's clients are
# delayed by whatever else runs beside them) are counted and reported; they
# do not fail the test, which looks at what came out.
#   jalv_live_test.sh LV2_DIR AUDIO_FILES
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
for tool in jackd jalv jack_metro jack_rec jack_connect jack_lsp; do
  command -v $tool >/dev/null || { echo "$tool not installed"; exit 77; }
done
export LV2_PATH=$1:/usr/lib/lv2
files=$2
work=$(mktemp -d)
source "$(dirname "$0")/jack_common.sh" "$1"

start_jackd
pids=("$jackd_pid")
start_jalv
jack_metro -n metro -b 600 -f 440 -A 0.5 -D 80 >/dev/null 2>&1 &
metro_pid=$!
pids=("$metro_pid" "$jalv_pid" "$jackd_pid")
wait_for "jack_lsp | grep -qx metro:600_bpm"
jack_connect metro:600_bpm ve:in_left
jack_connect metro:600_bpm ve:in_right
jack_rec -f "$work/out.wav" -d 2 -b 16 ve:out_left ve:out_right >/dev/null 2>&1
echo "set cmpthres 0.25" >&7
sleep 0.3
echo monitors >&7
echo controls >&7
sleep 0.5
cp "$work/jackd.log" "$work/jackd.flowing"
stop "$metro_pid"
exec 7>&- # end of commands: jalv quits
for _ in $(seq 30); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
stop "$jalv_pid"
stop "$jackd_pid"
pids=()

fail=0
peak=$("$files" peak "$work/out.wav")
echo "output peak: $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || { echo "no audio from the plug-in"; fail=1; }
xruns=$(grep -ci xrun "$work/jackd.flowing" || true)
echo "xruns while the audio flowed: $xruns (reported, not a failure)"
grep -qx "> cmpthres = 0.250000" "$work/jalv.log" || grep -q "cmpthres = 0.250000" "$work/jalv.log" ||
  { echo "control not set"; fail=1; }
reduction=$(grep -o "comp_gain_reduction = [0-9.]*" "$work/jalv.log" | tail -1 | awk '{print $3}')
echo "gain reduction meter: $reduction"
awk -v r="$reduction" 'BEGIN { exit !(r != "" && r > 0.0) }' || { echo "meters did not move"; fail=1; }
[ $fail = 0 ] || { cat "$work/jalv.log"; cat "$work/jackd.flowing"; }
exit $fail
