#!/usr/bin/env bash
# Runs one command in the Wine environment of a build (see lib/wine-env.sh):
#   LPT_WINE_DIR=build/win64/wine scripts/wine-run.sh wine some.exe --flag
# CTest runs every Wine test through this, inside a fixture that keeps the
# wineserver and its services alive (wine-fixture.sh).
set -euo pipefail
# shellcheck source=lib/wine-env.sh
. "$(dirname "$0")/lib/wine-env.sh"
[ $# -gt 0 ] || { echo "usage: wine-run.sh COMMAND [ARGUMENTS]" >&2; exit 2; }
exec "$@"
