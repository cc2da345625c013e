#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (listed in
# .ci/packages/*.txt, one per line). As root it runs apt-get; otherwise it
# names what is missing and how to install it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t wanted < <(cat "$root"/.ci/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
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
