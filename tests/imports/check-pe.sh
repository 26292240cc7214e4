#!/usr/bin/env bash
# Checks a built Windows file without running it:
#   check-pe.sh OBJDUMP FILE FORMAT [DLL...]
# FORMAT is objdump's name for it (pei-i386 for PE32, pei-x86-64 for PE32+);
# with DLLs given, the file may import from those only (case ignored).
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: check-pe.sh OBJDUMP FILE FORMAT [DLL...]" >&2; exit 2; }
objdump="$1" file="$2" format="$3"
shift 3
[ -f "$file" ] || { echo "missing: $file"; exit 1; }
actual="$("$objdump" -f "$file" | sed -n 's/.*file format //p')"
if [ "$actual" != "$format" ]; then
  echo "$file: format $actual, expected $format"
  exit 1
fi
imports="$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')"
echo "$file: $format; imports: $(echo $imports)"
if [ $# -gt 0 ]; then
  allowed=" $(echo "$*" | tr '[:upper:]' '[:lower:]') "
  status=0
  for dll in $imports; do
    lower="$(echo "$dll" | tr '[:upper:]' '[:lower:]')"
    case "$allowed" in
    *" $lower "*) ;;
    *) echo "unexpected import: $dll"; status=1 ;;
    esac
  done
  exit $status
fi
