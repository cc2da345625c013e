#!/usr/bin/env bash
# lv2apply (lilv-utils) renders files through the LV2 plug-in with control
# values; every output equals, sample for sample, what the VST 2 build
# renders through the command-line host with the same program and settings.
# lv2apply runs the plug-in one frame per run() call; the command-line host
# uses blocks of 512.
#   lv2apply_test.sh LV2_DIR CLI AUDIO_FILES
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
command -v lv2apply >/dev/null || { echo "lv2apply (lilv-utils) not installed"; exit 77; }
lv2dir=$1 cli=$2 files=$3
export LV2_PATH=$lv2dir:/usr/lib/lv2
uri=urn:vocal-enhancer:lv2:vocal-enhancer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=22050
"$files" make "$work/mono.wav" 1 $frames
"$files" make "$work/stereo.wav" 2 $frames

# The lv2apply control arguments of a preset, from the bundle's presets.ttl.
preset_controls() {
  awk -v label="\"$1\"" '
    /rdfs:label/ { inside = index($0, label) > 0 }
    inside && /lv2:symbol/ { match($0, /"[^"]*"/); symbol = substr($0, RSTART + 1, RLENGTH - 2) }
    inside && /pset:value/ { print "-c " symbol " " $2 }' "$lv2dir/VocalEnhancer.lv2/presets.ttl"
}

fail=0
# input | program ("-" for the defaults) | index=value settings on top, with
# the matching port symbols
while IFS='|' read -r input program settings symbols; do
  vst_args=() lv2_args=()
  if [ "$program" != - ]; then
    vst_args+=(-p "$program")
    read -ra controls <<<"$(preset_controls "$program" | tr '\n' ' ')"
    [ ${#controls[@]} = $((39 * 3)) ] || { echo "preset $program: ${#controls[@]} words"; fail=1; continue; }
    lv2_args+=("${controls[@]}")
  fi
  for s in $settings; do vst_args+=(-s "$s"); done
  for s in $symbols; do lv2_args+=(-c "${s%%=*}" "${s#*=}"); done
  "$cli" render -q "${vst_args[@]}" "$work/$input.wav" "$work/vst.wav"
  lv2apply -i "$work/$input.wav" -o "$work/lv2.wav" "${lv2_args[@]}" "$uri" >/dev/null
  if "$files" compare "$work/vst.wav" "$work/lv2.wav"; then
    echo "ok: $input $program $settings"
  else
    echo "FAILED: $input $program $settings"
    fail=1
  fi
done <<'CASES'
stereo|-||
mono|-||
stereo|VOCAL COMPRESSOR 1||
mono|AUTO DE-ESSER||
stereo|TUBE DISTORTION||
stereo|VOCAL ENHANCMNT RECIPE|9=0.6666667 11=0.3|eq1mode=0.6666667 cmpthres=0.3
mono|VOCAL GATE|17=1 21=1|sdconoff=1 sdcmonit=1
stereo|VOICE LEVELLER|38=0|inponoff=0
CASES
exit $fail
