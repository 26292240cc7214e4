#!/usr/bin/env bash
# The 32-bit route: a Debian root, outside the repository, in which Wine's
# 32-bit loader runs through the qemu-i386 emulator. This machine's
# processor runs no 32-bit code natively, so wine32 is never installed on
# the machine itself; the i686 build of lpttest runs in this root instead,
# beside the 64-bit simulator driver, as a 32-bit program does on 64-bit
# Windows.
#
#   root32.sh setup          makes the root when it is missing (about 5
#                            minutes: debootstrap, then Wine for both
#                            architectures and the emulator), reuses it
#                            when present
#   root32.sh exec CMD...    runs CMD inside the root, in the current folder,
#                            with the environment (WINEPREFIX, DISPLAY, ...)
#   root32.sh path           prints the root's folder
#
# LPT_ROOT32 names the root's folder (default /var/cache/lpttest/root32).
# The root sees the machine's /tmp (the X displays and Wine's server
# sockets) and the project's folder at their own paths, through bind mounts
# made in a mount namespace of each command: nothing stays mounted when the
# command ends, so removing the root never reaches into the machine's /dev.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
project="$(cd "$here/.." && pwd)"
root="${LPT_ROOT32:-/var/cache/lpttest/root32}"
suite=trixie
mirror="${LPT_ROOT32_MIRROR:-http://deb.debian.org/debian}"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# Runs CMD inside the root. The folders the command may touch are bound at
# their own paths; the working folder is kept when the root has it.
enter() {
  local cwd
  cwd="$(pwd)"
  # shellcheck disable=SC2016
  exec $SUDO unshare --mount --propagation private -- /bin/sh -c '
    root="$1" project="$2" cwd="$3"
    shift 3
    for d in proc sys dev dev/pts tmp; do
      mkdir -p "$root/$d"
      mount --rbind "/$d" "$root/$d" || exit 125
    done
    case "$project" in
    /tmp/*) ;;
    *) mkdir -p "$root$project" && mount --bind "$project" "$root$project" || exit 125 ;;
    esac
    if [ -e /etc/resolv.conf ]; then
      mount --bind /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    fi
    export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    # Wine wants a private runtime folder; the root has its own /run.
    if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$root$XDG_RUNTIME_DIR" ]; then
      export XDG_RUNTIME_DIR=/run/user/$(id -u)
      mkdir -p -m 700 "$root$XDG_RUNTIME_DIR"
    fi
    exec chroot "$root" /bin/sh -c "cd \"\$0\" 2>/dev/null || cd /; exec \"\$@\"" "$cwd" "$@"
  ' lpt-root32 "$root" "$project" "$cwd" "$@"
}

# Wine's 32-bit loader, run through the emulator whoever starts it: the
# launcher, a 64-bit process starting a 32-bit one, the server's helpers.
LOADER_WRAPPER='#!/bin/sh
exec /usr/bin/qemu-i386 -0 /usr/lib/wine/wine /usr/lib/wine/wine.real "$@"
'

# X client libraries, for both architectures: Wine loads them at run time
# and the packages only recommend them.
X_LIBS=(libx11-6 libxext6 libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1
  libxfixes3 libxxf86vm1 libxkbcommon0 libfreetype6 libfontconfig1)

setup() {
  if [ -f "$root/.lpt-ready" ]; then
    return 0
  fi
  if ! command -v debootstrap >/dev/null; then
    echo "root32: installing debootstrap"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
  local start=$SECONDS
  echo "root32: making the 32-bit root $root (Debian $suite, once per machine)"
  # The base system counts as made once debootstrap finished; an interrupted
  # one starts again from nothing.
  if [ ! -f "$root/.lpt-base" ]; then
    $SUDO rm -rf "$root"
    $SUDO mkdir -p "$(dirname "$root")"
    $SUDO debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$(dirname "$root")/debootstrap.log" 2>&1 ||
      { tail -n 20 "$(dirname "$root")/debootstrap.log"; echo "root32: debootstrap failed" >&2; exit 1; }
    $SUDO touch "$root/.lpt-base"
    echo "root32: base system in $((SECONDS - start)) s"
  fi
  local i386=()
  for p in "${X_LIBS[@]}"; do i386+=("$p:i386"); done
  (export X_AMD64="${X_LIBS[*]}" X_I386="${i386[*]}"; enter /bin/sh -c '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends wine wine64 fonts-wine $X_AMD64 >/dev/null
    dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends qemu-user wine32:i386 libwine:i386 $X_I386 >/dev/null
    dpkg-divert --local --rename --divert /usr/lib/wine/wine.real --add /usr/lib/wine/wine
    apt-get clean
  ')
  printf '%s' "$LOADER_WRAPPER" | $SUDO tee "$root/usr/lib/wine/wine" >/dev/null
  $SUDO chmod 755 "$root/usr/lib/wine/wine"
  $SUDO touch "$root/.lpt-ready"
  echo "root32: ready in $((SECONDS - start)) s"
}

case "${1:-}" in
setup) setup ;;
exec)
  shift
  [ $# -gt 0 ] || { echo "usage: root32.sh exec CMD [ARGS...]" >&2; exit 2; }
  [ -f "$root/.lpt-ready" ] || { echo "root32: no root at $root; run scripts/root32.sh setup" >&2; exit 1; }
  enter "$@"
  ;;
path) echo "$root" ;;
*)
  echo "usage: root32.sh setup | exec CMD [ARGS...] | path" >&2
  exit 2
  ;;
esac
