#!/usr/bin/env bash
# Gives a wine prefix (a clone wine_prefixes.sh made) a screen of the given
# DPI (wine's LogPixels setting), unless it has it already:
#   dpi_prefix.sh <wine> <dpi>
# WINEPREFIX and the other wine settings come from the environment.
set -eu
wine=$1
dpi=$2
if [ ! -f "$WINEPREFIX/.dpi-$dpi" ]; then
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
  wineserver -w
  touch "$WINEPREFIX/.dpi-$dpi"
fi
