#!/usr/bin/env bash
# Qtractor as a CLAP host for VocalEnhancer.clap, run under an X server of its
# own (scripts/with-xvfb.sh) with a window manager and a JACK dummy server:
#   1. with CLAP_PATH at the module, its plug-in dialog lists "Vocal Enhancer";
#   2. a session written here, the plug-in on a track with a saved state
#      (program 4 with the output gain at 0.75), loads;
#   3. a parameter set in Qtractor's own controls for the plug-in (its
#      properties form: the first equalizer switched on) reaches the plug-in;
#   4. the panel opens embedded in Qtractor's editor window and looks exactly
#      like the panel the command-line host draws for the same values;
#   5. the session saved by Qtractor carries the plug-in's state with those
#      values, and loading that session and saving it again gives it back
#      unchanged.
#
# qtractor_test.sh MODULE WRITE_STATE SEQ_STUB VOCAL_ENHANCER_CLI
set -u
module=$1 write_state=$2 seq_stub=$3 cli=$4
source "$(dirname "$0")/../../common/x11_steps.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/ve-qtractor.XXXXXX")
pids=()
jackd_pid=""
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # The server is stopped, never killed: a killed server keeps its entry in
  # JACK's table of servers, which holds only eight.
  if [ -n "$jackd_pid" ]; then
    kill -TERM "$jackd_pid" 2>/dev/null
    wait "$jackd_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -n "${VE_QTRACTOR_SHOTS:-}" ] && import -window root "$VE_QTRACTOR_SHOTS/fail.png"
  ls -R "$HOME/.cache" >&2 2>/dev/null
  [ -f "$work/qtractor.log" ] && tail -20 "$work/qtractor.log" >&2
  [ -f "$work/jackd.log" ] && tail -5 "$work/jackd.log" >&2
  exit 1
}

# A home of its own: Qtractor's settings and scan caches stay in here.
export HOME=$work/home
mkdir -p "$HOME/.config/rncbc.org" "$work/clap"
cp "$module" "$work/clap/VocalEnhancer.clap"
export CLAP_PATH=$work/clap
# The plug-in dialog opens on CLAP plug-ins and finds no others (the
# machine's own would only make the scan slow); nothing goes to Qtractor's
# message window that could be read from its log instead.
mkdir -p "$work/none"
cat > "$HOME/.config/rncbc.org/Qtractor.conf" <<EOF
[Default]
PluginType=6
[Options]
Display\\StdoutCapture=false
[Plugins]
LadspaPaths=$work/none
DssiPaths=$work/none
Lv2Paths=$work/none
Vst2Paths=$work/none
Vst3Paths=$work/none
EOF

# A server name of this build tree's own: a server left behind by an
# interrupted run gives its entry back when the next run starts one of the
# same name.
export JACK_DEFAULT_SERVER=ve-clap-qtractor-$(printf '%s' "$module" | md5sum | cut -c1-10)
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
# JACK's table of servers is shared by every JACK test on the machine and
# holds eight: while it is full, the start is tried again.
start_jackd() {
  local attempt
  for attempt in $(seq 1 60); do
    jackd --no-realtime -d dummy -r 44100 -p 256 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    wait_for 10 jack_lsp && return 0
    if kill -0 "$jackd_pid" 2>/dev/null || ! grep -q "Too many servers already active" "$work/jackd.log"; then
      return 1
    fi
    wait "$jackd_pid" 2>/dev/null
    jackd_pid=""
    sleep 1
  done
  return 1
}
start_jackd || fail "the JACK dummy server did not start"
openbox >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK || fail "the window manager did not start"

# The state the session carries, in Qtractor's form: zlib data after its
# length (big-endian), in base64.
"$write_state" 4 37=0.75 >"$work/state.bin" || fail "no state record"
qtractor_blob() {
  python3 -c 'import base64, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
print(base64.b64encode(struct.pack(">I", len(data)) + zlib.compress(data)).decode())' "$1"
}
# The state record inside a saved session.
session_state() {
  python3 -c 'import base64, re, sys, zlib
text = open(sys.argv[1]).read()
m = re.search(r"<config key=\"state\"[^>]*>([^<]*)</config>", text)
blob = base64.b64decode("".join(m.group(1).split())) if m else b""
sys.stdout.buffer.write(zlib.decompress(blob[4:]) if blob else b"")' "$1"
}

cat >"$work/session.qtr" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="clap-test">
 <properties>
  <directory>$work</directory>
  <sample-rate>44100</sample-rate>
 </properties>
 <tracks>
  <track name="Vocals" type="audio">
   <plugins>
    <plugin type="CLAP">
     <filename>$work/clap/VocalEnhancer.clap</filename>
     <index>0</index>
     <label>Vocal_Enhancer</label>
     <activated>true</activated>
     <configs>
      <config key="state">$(qtractor_blob "$work/state.bin")</config>
     </configs>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF

# start_qtractor SESSION: Qtractor with the sequencer stand-in, up when its
# main window shows the session.
start_qtractor() {
  LD_PRELOAD=$seq_stub qtractor "$1" >>"$work/qtractor.log" 2>&1 &
  qtractor_pid=$!
  pids+=($qtractor_pid)
  # The main window's title names the session (and "[modified]" once it is).
  wait_for 20 window_named "$(basename "$1")" || fail "Qtractor did not open $1"
  main_window=$(window_named "$(basename "$1")")
  sleep 1
}
click_at() { click_in "$main_window" "$@"; }
stop_qtractor() {
  kill -9 "$qtractor_pid"
  wait "$qtractor_pid" 2>/dev/null
}
# The places of the plug-in item in the track's plug-in list and of the
# menus' items, in the main window.
plugin_item=(183 179)
plugin_list_free=(183 202)
# save_as FILE: File > Save As..., the file name typed into the dialog.
save_as() {
  click_at 20 8
  sleep 0.5
  click_at 63 121
  wait_for 10 window_named "Save" || fail "no save dialog"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_for 10 test -s "$1" || fail "Qtractor did not save $1"
  sleep 0.5
}

# --- 1, 2: the session loads; the plug-in dialog lists the plug-in.
start_qtractor "$work/session.qtr"
click_at "${plugin_list_free[@]}" 3
sleep 0.7
click_at 248 212 # "Add Plugin...", the first item of the menu
wait_for 20 window_named "^Plugins" || fail "no plug-in dialog"
cache=$HOME/.cache/Qtractor/qtractor_clap_scan.cache
wait_for 20 grep -q "Vocal Enhancer" "$cache" || fail "Qtractor's CLAP scan did not list the plug-in"
grep -q "^CLAP|Vocal Enhancer|2:2|0:0|39:0|GUI" "$cache" ||
  fail "the listing is not two in, two out, 39 parameters, with a GUI: $(cat "$cache")"
xdotool key Escape
sleep 0.5

# --- 3: the first equalizer's switch (parameter 5) set in Qtractor's
# properties form of the plug-in, opened from the plug-in item's menu.
# Qtractor runs its plug-ins while the transport rolls and drops changes
# made before, so the change is made during playback.
click_at 239 77 # play
sleep 1
click_at "${plugin_item[@]}" 3
sleep 0.7
click_at $((plugin_item[0] + 62)) $((plugin_item[1] + 262)) # "Properties..."
wait_for 10 window_named "Vocal Enhancer - Vocals" || fail "the properties form did not open"
form=$(window_named "Vocal Enhancer - Vocals")
sleep 1
click_in "$form" 20 179 # the EQ1ONOFF check box
sleep 1
[ -n "${VE_QTRACTOR_SHOTS:-}" ] && import -window "$form" "$VE_QTRACTOR_SHOTS/qtractor-form.png"
xdotool key alt+F4
wait_for 10 bash -c "! xdotool search --onlyvisible --name 'Vocal Enhancer - Vocals' >/dev/null" ||
  fail "the properties form did not close"
click_at 239 77 # pause
sleep 0.5
"$write_state" 4 37=0.75 5=1 >"$work/expected.bin" || fail "no state record"

# --- 4: the panel, embedded in Qtractor's editor window.
click_at "${plugin_item[@]}" 1 2
wait_for 10 window_named "Vocal Enhancer - Vocals" || fail "the editor window did not open"
editor=$(window_named "Vocal Enhancer - Vocals")
panel=""
find_panel() {
  panel=$(xwininfo -tree -id "$editor" | awk '$0 ~ / 619x206\+/ {print $1; exit}')
  [ -n "$panel" ]
}
wait_for 10 find_panel || fail "no 619x206 panel window inside the editor window"
sleep 1
import -window "$panel" "$work/qtractor-panel.png"
[ -n "${VE_QTRACTOR_SHOTS:-}" ] && cp "$work/qtractor-panel.png" "$VE_QTRACTOR_SHOTS/"
"$cli" panel "$work/reference.png" --program 4 --set 37=0.75 --set 5=1 --quiet || fail "no reference picture"
difference=$(compare -metric AE "$work/qtractor-panel.png" "$work/reference.png" null: 2>&1)
[ "$difference" = "0" ] || {
  cp "$work/qtractor-panel.png" "$work/reference.png" "${TMPDIR:-/tmp}/" 2>/dev/null
  fail "the embedded panel differs from the panel's picture in $difference pixels"
}

# --- 5: saved and restored.
save_as "$work/saved.qtr"
stop_qtractor
session_state "$work/saved.qtr" >"$work/saved-state.bin"
[ -n "${VE_QTRACTOR_SHOTS:-}" ] && cp "$work/saved.qtr" "$VE_QTRACTOR_SHOTS/"
cmp -s "$work/expected.bin" "$work/saved-state.bin" || fail "the saved session holds another state"

start_qtractor "$work/saved.qtr"
save_as "$work/saved-again.qtr"
stop_qtractor
session_state "$work/saved-again.qtr" >"$work/saved-again-state.bin"
cmp -s "$work/expected.bin" "$work/saved-again-state.bin" || fail "the restored session lost its values"

echo "Qtractor: listed, loaded, host parameter applied, panel embedded, state saved and restored"
