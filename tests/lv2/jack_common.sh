# Shared by the LV2 tests that run a JACK server of their own: sourced after
# `work` (the test's temporary folder) is set, with the bundle folder as $1.
#
# The server's name belongs to the build tree's LV2 tests (which run one at a
# time) and stays the same from run to run: JACK keeps a machine-wide table of
# eight server names, and a server that was killed leaves its entry behind
# until a server of the same name starts again. While the table is full the
# server is started again for up to half a minute.
export JACK_DEFAULT_SERVER=ve-lv2-$(printf %s "$1" | cksum | cut -d' ' -f1)
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
pids=()
# Stops one of the test's own processes by its PID: TERM, then KILL if it
# has not gone within three seconds.
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 30); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  for p in "${pids[@]}"; do stop "$p"; done
  rm -rf "$work"
}
trap cleanup EXIT
wait_for() { for _ in $(seq 150); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done; echo "timed out: $1"; return 1; }
# Starts the dummy-driver server in the background (its PID in jackd_pid)
# at rate $1 (44100 when not given) and waits until it answers.
start_jackd() {
  for _ in $(seq 30); do
    jackd --no-realtime -d dummy -r "${1:-44100}" -p 256 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    for _ in $(seq 20); do
      jack_lsp >/dev/null 2>&1 && return 0
      kill -0 $jackd_pid 2>/dev/null || break
      sleep 0.1
    done
    stop $jackd_pid
    sleep 1
  done
  echo "the JACK server did not start:"
  cat "$work/jackd.log"
  exit 1
}
# Starts jalv (console) with the plug-in as client "ve" (its PID in jalv_pid,
# stopped at exit with the server), its commands read from file descriptor 7,
# and waits until its ports are there.
start_jalv() {
  mkfifo "$work/commands"
  jalv -n ve -x urn:vocal-enhancer:lv2:vocal-enhancer <"$work/commands" >"$work/jalv.log" 2>&1 &
  jalv_pid=$!
  pids=("$jalv_pid" "${pids[@]}")
  exec 7>"$work/commands"
  wait_for "jack_lsp | grep -qx ve:in_left"
}
