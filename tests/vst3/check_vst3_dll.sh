#!/usr/bin/env bash
# The Windows VST 3 module's tables: it exports GetPluginFactory, InitDll and
# ExitDll and nothing else, and needs only Windows's own DLLs.
#   check_vst3_dll.sh OBJDUMP MODULE
set -euo pipefail
objdump=$1 module=$2
table=$("$objdump" -p "$module")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | grep -E '^\s*\[ *[0-9]+\] [A-Za-z_]+$' |
  awk '{ print $NF }' | sort | tr '\n' ' ')
[ "$exports" = "ExitDll GetPluginFactory InitDll " ] || { echo "exports: $exports"; exit 1; }
imports=$(grep 'DLL Name:' <<<"$table" | awk '{ print toupper($3) }' | sort | tr '\n' ' ')
for dll in $imports; do
  case $dll in
    KERNEL32.DLL | USER32.DLL | GDI32.DLL | MSVCRT.DLL) ;;
    *) echo "imports $dll"; exit 1 ;;
  esac
done
echo "exports: $exports; imports: $imports"
