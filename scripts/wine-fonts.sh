#!/usr/bin/env bash
# Gives a Wine prefix the fonts a Windows system has: Wine's own fonts
# (fonts-wine) linked into C:\windows\Fonts, and the Cyrillic variant of the
# bitmap font "MS Sans Serif" registered beside the Western one, which is
# all a prefix with a Latin code page registers. Without this, a window in
# "MS Sans Serif" falls back to a wider Linux font. Idempotent.
#   WINEPREFIX=... scripts/wine-fonts.sh
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
source_dir=/usr/share/wine/fonts
target="$WINEPREFIX/drive_c/windows/Fonts"
[ -d "$source_dir" ] || { echo "wine-fonts: $source_dir missing (package fonts-wine)" >&2; exit 1; }
mkdir -p "$target"
for f in "$source_dir"/*; do
  [ -e "$target/$(basename "$f")" ] || ln -s "$f" "$target/"
done
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
value='MS Sans Serif 8,10,12,14,18,24 (Cyrillic)'
if ! wine reg query "$key" /v "$value" </dev/null >/dev/null 2>&1; then
  wine reg add "$key" /v "$value" /t REG_SZ /d sserifer.fon /f </dev/null >/dev/null 2>&1
fi
