#!/usr/bin/env bash
# `cmake --install` of the Windows build with %COMMONPROGRAMFILES% of the
# wine prefix as its prefix puts the CLAP plug-in where CLAP hosts on
# Windows look; the host check then finds it there as a host's scan does.
#   clap_install_test.sh <cmake> <build dir> <wine> <ve_clap_host_check.exe>
# WINEPREFIX and the other wine settings come from the environment.
set -euo pipefail
cmake=$1
build=$2
wine=$3
check=$4
common="$WINEPREFIX/drive_c/Program Files/Common Files"
rm -rf "$common/CLAP"
"$cmake" --install "$build" --prefix "$common"
[ -f "$common/CLAP/VocalEnhancer.clap" ] || { echo "FAILED: nothing installed in $common/CLAP"; exit 1; }
status=0
"$wine" "$check" --installed || status=$?
rm -rf "$common/CLAP"
exit $status
