#!/usr/bin/env bash
# Checks the export and import tables of a built Windows module (the VST 2
# DLL, the .clap, the .vst3 module):
#   check_dll.sh <objdump> <module> [--same-address] <export>...
# - the names given are exported undecorated, and nothing else is;
# - with --same-address they are one function under several names (the VST 2
#   DLL's "main" and "VSTPluginMain");
# - the module imports only system DLLs (no libgcc, libstdc++ or winpthread
#   to ship).
set -euo pipefail
objdump=$1
dll=$2
shift 2
same_address=0
if [ "${1:-}" = "--same-address" ]; then
  same_address=1
  shift
fi
table=$("$objdump" -p "$dll")
fail=0

# Export rows look like "	[   0] +base[   1]  0000 main" inside the name-pointer table,
# and the address table lists "	[   0] +base[   1] 1a2b Export RVA".
names=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$names" != "$expected" ]; then
  echo "FAILED: exported names are [$(echo $names)], expected [$(echo $expected)]"
  fail=1
fi

rvas=""
if [ $same_address -eq 1 ]; then
  rvas=$(printf '%s\n' "$table" | sed -n '/Export Address Table/,/^$/p' | grep -E 'Export RVA' | awk '{print $(NF-2)}' | sort -u)
  if [ "$(printf '%s\n' "$rvas" | wc -l)" -ne 1 ] || [ -z "$rvas" ]; then
    echo "FAILED: the exports are not one address: [$(echo $rvas)]"
    fail=1
  fi
  rvas=" at RVA $(echo $rvas)"
fi

imports=$(printf '%s\n' "$table" | grep -E '^\s*DLL Name:' | awk '{print toupper($3)}' | sort -u)
for dllname in $imports; do
  case $dllname in
    KERNEL32.DLL|USER32.DLL|GDI32.DLL|MSVCRT.DLL|ADVAPI32.DLL|API-MS-WIN-CRT-*.DLL) ;;
    *) echo "FAILED: imports $dllname, which a Windows machine does not have"; fail=1 ;;
  esac
done

echo "exports: $(echo $names)$rvas; imports: $(echo $imports)"
exit $fail
