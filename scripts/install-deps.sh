#!/usr/bin/env bash
# Brings a bare Debian 12 machine to what the build and the tests need.
# Idempotent: installs only what is missing. Never installs wine32: the
# 32-bit program runs in a Debian root of its own (scripts/root32.sh), made
# here when it is missing (LPT_NO_ROOT32=1 skips it, for the 64-bit build
# alone).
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
  # e2e.log.lost: pgrep finds the running program for prlimit (util-linux).
  procps
  sigrok-cli gtkwave
  # The 32-bit root: debootstrap makes it; its own packages come from inside.
  debootstrap
  # scripts/bench.sh and scripts/soak.sh only: a small window manager, so
  # that a close is not Wine's wait for a window manager that never answers.
  evilwm
  # e2e.lptctl.codepage: lptctl's error texts under a Russian locale.
  locales
  # python.lptctl: the Python module's tests.
  python3-pytest
  # The package's HTML guides: pandoc renders them, package.contents opens
  # them in a browser without a screen.
  pandoc chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Russian locale Wine then runs in (code pages 1251 and 866, as on a
# Russian Windows); made once, into the system's locale archive.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "making the locale ru_RU.UTF-8"
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

if [ -z "${LPT_NO_ROOT32:-}" ]; then
  "$(dirname "$0")/root32.sh" setup
fi
