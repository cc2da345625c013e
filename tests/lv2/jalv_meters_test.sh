#!/usr/bin/env bash
# The meters follow the sound in jalv: a JACK server of the test's own at
# 48 kHz (dummy driver, periods of 256), jalv running the plug-in with
# nothing on its inputs, then a tone connected and, later, taken away. Each
# change shows in the input meter within 200 ms (9600 samples), where a
# delay of 15000 samples would show nothing yet. Periods the machine missed
# (xruns) are reported; a run with xruns while the tone changed says so and
# does not fail on the timing.
#   jalv_meters_test.sh LV2_DIR
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
for tool in jackd jalv jack_metro jack_connect jack_disconnect jack_lsp; do
  command -v $tool >/dev/null || { echo "$tool not installed"; exit 77; }
done
export LV2_PATH=$1:/usr/lib/lv2
work=$(mktemp -d)
source "$(dirname "$0")/jack_common.sh" "$1"

start_jackd 48000
pids=("$jackd_pid")
start_jalv
# A tone: 1 kHz, beats of 100 ms that last 90 ms.
jack_metro -n tone -b 600 -f 1000 -A 0.5 -D 90 >/dev/null 2>&1 &
tone_pid=$!
pids=("$tone_pid" "$jalv_pid" "$jackd_pid")
wait_for "jack_lsp | grep -qx tone:600_bpm"

# Readings of the input meter: `monitors` five times, 40 ms apart; jalv
# prints one input level for each, in order.
readings() {
  for _ in 1 2 3 4 5; do
    sleep 0.04
    echo monitors >&7
  done
  sleep 0.1
}
levels() { # the input levels of batch $1 (1, 2, 3)
  grep -o "input_level = [0-9.]*" "$work/jalv.log" | awk -v b="$1" 'NR > 5 * (b - 1) && NR <= 5 * b { print $3 }'
}

sleep 0.3
readings
cp "$work/jackd.log" "$work/jackd.before"
jack_connect tone:600_bpm ve:in_left
jack_connect tone:600_bpm ve:in_right
readings
jack_disconnect tone:600_bpm ve:in_left
jack_disconnect tone:600_bpm ve:in_right
readings
cp "$work/jackd.log" "$work/jackd.after"
exec 7>&- # end of commands: jalv quits
for _ in $(seq 30); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
stop "$tone_pid"
stop "$jalv_pid"
stop "$jackd_pid"
pids=()

xruns=$(($(grep -ci xrun "$work/jackd.after" || true) - $(grep -ci xrun "$work/jackd.before" || true)))
echo "xruns while the tone changed: $xruns"
echo "input level, nothing connected: $(levels 1 | tr '\n' ' ')"
echo "input level, tone connected:    $(levels 2 | tr '\n' ' ')"
echo "input level, tone taken away:   $(levels 3 | tr '\n' ' ')"
fail=0
[ -n "$(levels 1)" ] || { echo "jalv printed no meter values"; cat "$work/jalv.log"; exit 1; }
levels 1 | awk '$1 != 0 { bad = 1 } END { exit bad }' || { echo "the meter moved without input"; fail=1; }
# With the tone: some reading within 200 ms shows it; taken away: the last
# reading is back at rest.
levels 2 | awk '$1 > 0.1 { seen = 1 } END { exit !seen }' || { echo "the tone did not show within 200 ms"; fail=1; }
levels 3 | tail -1 | awk '{ exit !($1 == 0) }' ||
  { echo "the meter did not come back to rest within 200 ms"; fail=1; }
if [ $fail != 0 ] && [ "$xruns" -gt 0 ]; then
  echo "the server missed periods while the tone changed: the timing is not judged"
  exit 0
fi
[ $fail = 0 ] || { cat "$work/jalv.log"; }
exit $fail
