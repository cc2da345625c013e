#!/usr/bin/env bash
# Makes the wine prefix of a build tree and the prefixes the window tests
# run in, each a clone of the first:
#   wine_prefixes.sh <wine> <clone>...
# WINEPREFIX (the first prefix) and the other wine settings come from the
# environment; each clone is "$WINEPREFIX-<clone>".
#
# A prefix holds about a gigabyte of Windows DLLs that no test writes to, so
# a clone hard-links them and copies everything else (registry, .ini files
# and the like, which wine may rewrite in place). A clone that exists is kept.
set -eu
wine=$1
shift
"$wine" wineboot -i
# The registry is on disk once the prefix's server has gone.
wineserver -w
for clone in "$@"; do
  target="$WINEPREFIX-$clone"
  [ -f "$target/.cloned" ] && continue
  rm -rf "$target" "$target.part"
  cp -a --link "$WINEPREFIX" "$target.part"
  find "$target.part" -type f -links +1 ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
    -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.tlb' \
    -o -iname '*.ax' -o -iname '*.ds' -o -iname '*.mui' \) \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' copy {} +
  touch "$target.part/.cloned"
  mv "$target.part" "$target"
done
