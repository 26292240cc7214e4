#!/usr/bin/env bash
# Checks that a Windows executable can load on the oldest Windows it is built
# for: every function it imports by name, and every function the program
# looks up at run time, must be exported there; it takes no delay-load
# import; the PE header must not ask for a later Windows.
#
#   check-imports.sh OBJDUMP FILE EXPORTS VERSION [--lookups DLL HEADER TABLE]...
#
# EXPORTS is a folder of export lists, one file per DLL (kernel32.txt: one
# name per line). VERSION is the oldest Windows as MAJOR.MINOR (5.1 for XP).
# --lookups names a table of function names in a C++ header (an array TABLE
# of string literals) that the program resolves in DLL with GetProcAddress.
# Prints each missing function and each delay-load import as DLL!NAME and
# exits 1 when there is any.
set -euo pipefail
usage() { echo "usage: check-imports.sh OBJDUMP FILE EXPORTS MAJOR.MINOR [--lookups DLL HEADER TABLE]..." >&2; exit 2; }
[ $# -ge 4 ] || usage
objdump="$1" file="$2" exports="$3" version="$4"
shift 4
[ -f "$file" ] || { echo "missing: $file"; exit 1; }
[ -d "$exports" ] || { echo "missing export lists: $exports"; exit 1; }

# DLL<TAB>NAME for every import; an import by ordinal alone becomes #ORDINAL,
# which no list holds.
imports="$("$objdump" -p "$file" | awk '
  /^[ \t]*DLL Name: / { dll = tolower($3); inlist = 0; next }
  dll != "" && /vma: +Hint/ { inlist = 1; next }
  inlist && NF == 0 { inlist = 0; dll = ""; next }
  inlist && $1 ~ /^[0-9a-f]+$/ {
    if ($3 == "<none>") print dll "\t#" $2; else print dll "\t" $3
  }')"

# DLL<TAB>NAME for every delay-load import, which objdump 2.40 does not
# list: its helper loads the DLL at the function's first call, so a function
# the target lacks fails only there.
delayed="$(python3 "$(dirname "$0")/peimage.py" delay-imports "$file")"

lookups=""
while [ $# -gt 0 ]; do
  [ "$1" = "--lookups" ] && [ $# -ge 4 ] || usage
  dll="$(echo "$2" | tr '[:upper:]' '[:lower:]')" header="$3" table="$4"
  shift 4
  [ -f "$header" ] || { echo "missing: $header"; exit 1; }
  # The string literals of TABLE's initializer, from "TABLE[] = {" to "};".
  names="$(awk -v t="$table" '
    index($0, t "[]") && index($0, "{") { on = 1 }
    on { line = $0; while (match(line, /"[^"]*"/)) { print substr(line, RSTART + 1, RLENGTH - 2); line = substr(line, RSTART + RLENGTH) } }
    on && index($0, "};") { exit }' "$header")"
  [ -n "$names" ] || { echo "$header: no names in table $table"; exit 1; }
  lookups+="$(printf '%s\n' $names | sed "s/^/$dll\t/")"$'\n'
done

status=0
count=0
while IFS=$'\t' read -r dll name; do
  [ -n "$dll" ] || continue
  count=$((count + 1))
  list="$exports/${dll%.dll}.txt"
  if [ ! -f "$list" ]; then
    echo "$dll!$name: no export list for $dll"
    status=1
  elif ! grep -qxF -- "$name" "$list"; then
    echo "$dll!$name: not exported by the target Windows ($(basename "$exports"))"
    status=1
  fi
done <<<"$imports"$'\n'"$lookups"

# The program takes no delay-load import: the helper loads its DLL by name,
# beside the program first for one that is no known DLL.
while IFS=$'\t' read -r dll name; do
  [ -n "$dll" ] || continue
  count=$((count + 1))
  list="$exports/${dll%.dll}.txt"
  if [ -f "$list" ] && grep -qxF -- "$name" "$list"; then
    echo "$dll!$name: delay-load import"
  else
    echo "$dll!$name: delay-load import, not exported by the target Windows ($(basename "$exports"))"
  fi
  status=1
done <<<"$delayed"

# The loader refuses a file whose header asks for a later Windows.
header_version() {
  "$objdump" -p "$file" | awk -v k="$1" '$1 == "Major" k { ma = $2 } $1 == "Minor" k { mi = $2 } END { print ma "." mi }'
}
below() {
  local a="$1" b="$2"
  [ "${a%.*}" -lt "${b%.*}" ] || { [ "${a%.*}" -eq "${b%.*}" ] && [ "${a#*.}" -le "${b#*.}" ]; }
}
for kind in OSystemVersion SubsystemVersion; do
  v="$(header_version "$kind")"
  if ! below "$v" "$version"; then
    echo "$file: PE header $kind $v is later than $version"
    status=1
  fi
done
echo "$(basename "$file"): $count functions checked against $(basename "$exports") (Windows $version and later)"
exit $status
