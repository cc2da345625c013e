#!/usr/bin/env bash
# Builds everything and runs every test: installs what is missing, then runs
# each stage in scripts/test.d in order (native build and tests, the
# sanitizer build, the Windows builds under wine, ...). Stops at the first
# failing stage.
#
#   scripts/test.sh              all stages
#   scripts/test.sh 10 20        only the stages whose names start with these
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
export VE_ROOT="$root"
export VE_JOBS=${VE_JOBS:-$(nproc)}
stages=("$root"/scripts/test.d/*.sh)
for stage in "${stages[@]}"; do
  name=$(basename "$stage")
  if [ $# -gt 0 ]; then
    keep=0
    for want in "$@"; do [[ $name == "$want"* ]] && keep=1; done
    [ $keep -eq 1 ] || continue
  fi
  echo "=== stage $name" >&2
  start=$(date +%s)
  bash "$stage"
  size=$(du -sh "$root/build" 2>/dev/null | cut -f1) || size=
  echo "=== stage $name passed in $(( $(date +%s) - start )) s;" \
    "build/ holds ${size:-nothing}," \
    "$(df -h --output=avail "$root" | tail -1 | tr -d ' ') free on its disk" >&2
done
