#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, listed one or
# more per line in .ci/packages: build-<area>.txt what building the native
# tree needs, <area>.txt what only the tests need (a real DAW, wine, a
# virtual X server, clang for the fuzzers, ...). As root it runs apt-get;
# otherwise it names what is missing and how to install it.
#
#   scripts/setup.sh           the build and the tests (scripts/test.sh)
#   scripts/setup.sh --build   the build only (scripts/demo.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lists=("$root"/.ci/packages/*.txt)
if [ "${1:-}" = "--build" ]; then
  lists=("$root"/.ci/packages/build-*.txt)
elif [ $# -gt 0 ]; then
  echo "usage: scripts/setup.sh [--build]" >&2
  exit 1
fi
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
need_i386=0
missing=()
for p in "${wanted[@]}"; do
  [[ $p == *:i386 ]] && need_i386=1
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  [ $need_i386 -eq 1 ] && echo "(first: sudo dpkg --add-architecture i386 && sudo apt-get update)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ $need_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}" >&2
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The downloaded archives are not needed once installed (they take gigabytes).
apt-get clean
