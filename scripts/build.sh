#!/usr/bin/env bash
# Configures and builds the given presets (default: every preset ./test.sh
# runs). PRESET:TARGET builds only that target of the preset.
#
#   scripts/build.sh [PRESET[:TARGET]...]
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(native native-tsan native-asan native-fuzz win64 win32)
for p in "${presets[@]}"; do
  preset="${p%%:*}"
  target=()
  [ "$p" != "$preset" ] && target=(--target "${p#*:}")
  echo "== build $p"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "${target[@]}"
done
