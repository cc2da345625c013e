#!/usr/bin/env bash
# Checks the export and import tables of the built CLAP plug-in for Windows:
#   check_clap_dll.sh <objdump> <VocalEnhancer.clap>
# - "clap_entry" is its one export, undecorated;
# - it imports only system DLLs (no libgcc, libstdc++ or winpthread to ship).
set -euo pipefail
objdump=$1
dll=$2
table=$("$objdump" -p "$dll")
fail=0

names=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}' | sort)
if [ "$names" != "clap_entry" ]; then
  echo "FAILED: exported names are [$(echo $names)], expected [clap_entry]"
  fail=1
fi

imports=$(printf '%s\n' "$table" | grep -E '^\s*DLL Name:' | awk '{print toupper($3)}' | sort -u)
for dllname in $imports; do
  case $dllname in
    KERNEL32.DLL|USER32.DLL|GDI32.DLL|MSVCRT.DLL|ADVAPI32.DLL|API-MS-WIN-CRT-*.DLL) ;;
    *) echo "FAILED: imports $dllname, which a Windows machine does not have"; fail=1 ;;
  esac
done

echo "exports: $(echo $names); imports: $(echo $imports)"
exit $fail
