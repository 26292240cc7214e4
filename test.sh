#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test level:
# native (also under ThreadSanitizer, and under AddressSanitizer with
# UndefinedBehaviorSanitizer), a short run of each fuzzer, then the Wine
# tests and the end-to-end tests of the real program, then the checks of the
# 32-bit build. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh || exit 1
./scripts/build.sh || exit 1
status=0
for p in native native-tsan native-asan native-fuzz win64 win32; do
  echo "== test $p"
  ctest --preset "$p" --timeout 600 || status=1
done
exit $status
