#!/usr/bin/env bash
# Runs a Windows program under wine inside a virtual X server of its own:
#   with_display.sh <wine> <program.exe> [arguments...]
# WINEPREFIX and the other wine settings come from the environment. The
# screen is 1024 x 768 unless VE_SCREEN says another size (1600x1000). The
# prefix's wine processes (wineserver, the desktop process) are waited for
# before the X server goes, so that the next program starts with a desktop
# on its own display.
set -u
exec bash "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 ${VE_SCREEN:-1024x768}x24" bash -c '"$@"; rc=$?; wineserver -w; exit $rc' with_display "$@"
