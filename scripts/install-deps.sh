#!/usr/bin/env bash
# Brings a bare Debian 12 machine to what the build and the tests need.
# Idempotent: installs only what is missing. Never installs wine32.
set -euo pipefail

PACKAGES=(
  cmake g++ make
  clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix
  mingw-w64-tools mingw-w64-x86-64-dev mingw-w64-i686-dev
  wine wine64 fonts-wine
  xvfb xdotool imagemagick zip unzip
  sigrok-cli gtkwave
  # scripts/bench.sh and scripts/soak.sh only: a small window manager, so
  # that a close is not Wine's wait for a window manager that never answers.
  evilwm
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
