#!/usr/bin/env bash
# Runs a Windows program under wine inside a virtual X server of its own:
#   with_display.sh <wine> <program.exe> [arguments...]
# WINEPREFIX and the other wine settings come from the environment. The
# prefix's wine processes (wineserver, the desktop process) are waited for
# before the X server goes, so that the next program starts with a desktop
# on its own display.
set -u
exec bash "$(dirname "$0")/../../scripts/with-xvfb.sh" -s "-screen 0 1024x768x24" bash -c '"$@"; rc=$?; wineserver -w; exit $rc' with_display "$@"
