#!/usr/bin/env bash
# The mean cost of one ReadPort through the simulator under Wine, beside a
# bare DeviceIoControl loop on the same device in the same run. A figure to
# read, never a pass or fail.
#   scripts/bench-readport.sh [BUILD_DIR] [CALLS]   (default build/win64, 20000)
# Needs a built x86_64 tree; uses that tree's Wine prefix, so not while its
# Wine tests run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/win64}" && pwd)"
calls="${2:-20000}"
folder="$build/tests/win/with-driver"
[ -x "$folder/bench_readport.exe" ] || { echo "build first: $folder/bench_readport.exe is missing" >&2; exit 1; }
export LPT_WINE_DIR="$build/wine"
"$root/scripts/wine-fixture.sh" setup
trap '"$root/scripts/wine-fixture.sh" cleanup' EXIT
# The connection installs the simulator from the folder as the program would.
"$root/scripts/wine-run.sh" wine "$folder/bench_readport.exe" "$calls"
"$root/scripts/wine-run.sh" wine "$folder/lptsim.exe" unload lptwdmio
