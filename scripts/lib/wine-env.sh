# Environment of the Wine tests of one build directory. Sourced by the
# fixture, by wine-run.sh and by test scripts; safe to source twice.
#
#   LPT_WINE_DIR  state folder of the Wine tests of one build
#                 (default: build/win64/wine); the prefix is $LPT_WINE_DIR/prefix
#   LPT_WINE_ROUTE  root32 for the 32-bit build: Wine of the 32-bit root
#
# Exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES and, while the fixture's
# Xvfb runs, DISPLAY (otherwise DISPLAY is unset, so that no test reaches a
# display it does not own).

# LPT_WINE_ROUTE=root32: wine, wineserver and wineboot are those of the
# 32-bit root (scripts/root32.sh), which runs the 32-bit build.
if [ "${LPT_WINE_ROUTE:-}" = root32 ]; then
  lpt_root32_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/root32-bin"
  case ":$PATH:" in
  *":$lpt_root32_bin:"*) ;;
  *) PATH="$lpt_root32_bin:$PATH" ;;
  esac
  export PATH LPT_WINE_ROUTE
fi
if [ -z "${LPT_WINE_DIR:-}" ]; then
  LPT_WINE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/win64/wine"
fi
export LPT_WINE_DIR
export WINEPREFIX="$LPT_WINE_DIR/prefix"
export WINEDEBUG=-all
# A new prefix must never ask for Mono or Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -s "$LPT_WINE_DIR/display" ]; then
  DISPLAY="$(cat "$LPT_WINE_DIR/display")"
  export DISPLAY
else
  unset DISPLAY
fi
