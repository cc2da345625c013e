#!/usr/bin/env bash
# The bundle's Turtle files are valid against the installed LV2 vocabularies
# (lv2_validate, with sordi's sord_validate), and lv2ls and lv2info
# (lilv-utils) find the bundle in the build and list the plug-in, its ports
# with their symbols, ranges, defaults and properties, its maintainer and
# license, its UI (of a fixed size) and its presets.
#   lilv_info_test.sh LV2_DIR
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND"' ERR
command -v lv2info >/dev/null || { echo "lv2info (lilv-utils) not installed"; exit 77; }
export LV2_PATH=$1:/usr/lib/lv2
uri=urn:vocal-enhancer:lv2:vocal-enhancer
fail=0
check() { grep -qF -- "$2" <<<"$1" || { echo "missing: $2"; fail=1; }; }

if command -v sord_validate >/dev/null; then
  bundle=$1/VocalEnhancer.lv2
  validation=$(lv2_validate "$bundle/manifest.ttl" "$bundle/vocal_enhancer.ttl" "$bundle/presets.ttl" 2>&1 || true)
  grep -q "Found 0 errors" <<<"$validation" || { grep -v "^Skipping" <<<"$validation"; fail=1; }
else
  echo "sord_validate (sordi) not installed: the Turtle files are not validated"
fi

ls_out=$(lv2ls -n)
check "$ls_out" "Vocal Enhancer"

info=$(lv2info "$uri")
for line in "Name:              Vocal Enhancer" "Class:             Compressor Plugin" "Has latency:       no" \
  "Optional Features: http://lv2plug.in/ns/lv2core#hardRTCapable" "ui#X11UI"; do
  check "$info" "$line"
done
ports=$(grep -c $'^\tPort [0-9]*:' <<<"$info")
[ "$ports" = 60 ] || { echo "ports: $ports, expected 60"; fail=1; }

# One port's block: from its "Port N:" line to the next.
port() { awk -v n="Port $1:" '$0 ~ "^\t"n"$" {on=1; next} /^\tPort [0-9]+:$/ {on=0} on' <<<"$info"; }
# index symbol default properties (a table of representative ports: the first
# and last audio ports, switches, knobs, both mode switches, the last
# parameter, the first and last meter).
while read -r index symbol default kind boost; do
  block=$(port "$index")
  check "$block" "Symbol:      $symbol"
  case $kind in
    audio-in) check "$block" "lv2core#AudioPort"; check "$block" "lv2core#InputPort" ;;
    audio-out) check "$block" "lv2core#AudioPort"; check "$block" "lv2core#OutputPort" ;;
    meter)
      check "$block" "lv2core#OutputPort"
      # 0 is rest, where hosts start output ports before the plug-in runs.
      check "$block" "Default:     0.000000"
      check "$block" "Minimum:     $default" ;;
    *)
      check "$block" "lv2core#InputPort"
      check "$block" "Minimum:     0.000000"
      check "$block" "Maximum:     1.000000"
      check "$block" "Default:     $default"
      case $kind in
        toggled) check "$block" "Properties:  http://lv2plug.in/ns/lv2core#toggled" ;;
        enumeration)
          check "$block" "Properties:  http://lv2plug.in/ns/lv2core#enumeration"
          # Position 1 is the value the default and the programs use for it.
          for point in '0.0 = "Peak cut"' "$boost = \"Peak boost\"" '0.666666687 = "High-pass"' \
            '1.0 = "Low-pass"'; do check "$block" "$point"; done ;;
        plain) if grep -q "Properties:" <<<"$block"; then echo "port $index has properties"; fail=1; fi ;;
      esac ;;
  esac
done <<'TABLE'
0 in_left - audio-in
3 out_right - audio-out
4 gteonoff 0.000000 toggled
5 gtethres 0.687310 plain
13 eq1mode 0.000000 enumeration 0.333333343
14 cmponoff 1.000000 toggled
24 sdcq 0.000000 plain
31 eq2mode 0.333340 enumeration 0.333339989
41 outgain 0.500000 plain
42 inponoff 1.000000 toggled
43 input_level 0.000000 meter
45 gate_reduction 0.000000 meter
49 comp_gain_reduction 0.000000 meter
59 level_change -0.500000 meter
TABLE

# Who made it, under which license; a panel of a fixed size.
check "$info" "Author:            Vendor String"
ttl=$1/VocalEnhancer.lv2/vocal_enhancer.ttl
grep -q "doap:license <" "$ttl" || { echo "no license"; fail=1; }
grep -q "ui:noUserResize" "$ttl" || { echo "the UI does not say it is of a fixed size"; fail=1; }

# The eleven named factory programs, by name.
for preset in "VOCAL EXCITER 1" "VOCAL EXCITER 2" "VOCAL COMPRESSOR 1" "VOCAL COMPRESSOR 2" "AUTO DE-ESSER" \
  "VOICE LEVELLER" "TUBE DISTORTION" "TUBE + ENHANCER" "VOCAL ENHANCMNT RECIPE" "VOCAL DYNAMIC EXPAND" \
  "VOCAL GATE"; do
  check "$(sed -n '/Presets:/,/Port 0:/p' <<<"$info")" "$preset"
done
exit $fail
