#!/usr/bin/env bash
# Builds the release package of a Windows build folder and checks it:
#   check-package.sh BUILD_DIR PACKAGE_NAME VERSION
# (CTest runs it as package.contents.) The zip must hold exactly the program
# and lptctl with lptctl.py beside it (the source tree's), the two guides and the first-runs check list as HTML pages with
# the pictures they show, the licence texts and the build information
# (naming this commit and the renderer of the pages), in one folder named
# after the package, in sorted order and with one time for all; no driver
# file of any kind; both programs must be the ones built here, carry VERSION
# in their version resources and no path of this checkout; and the .sha256
# beside the zip must match it. The pages pass check-pages.py (what Internet
# Explorer 6 needs of them, their links and pictures inside the package, the
# licence texts' CRLF) and open in chromium (browse-pages.py), whose
# screenshots stay in BUILD_DIR/package-pages.
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: check-package.sh BUILD_DIR PACKAGE_NAME VERSION" >&2; exit 2; }
build="$1" name="$2" version="$3"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
zip="$build/$name.zip"
status=0
bad() { echo "package: $*"; status=1; }

rm -f "$zip" "$zip.sha256"
if ! cmake --build "$build" --target package >"$build/package.log" 2>&1; then
  tail -n 30 "$build/package.log"
  bad "cmake --build $build --target package failed"
  exit 1
fi
[ -f "$zip" ] || { bad "no $zip"; exit 1; }
[ -f "$zip.sha256" ] || bad "no $zip.sha256"

# The checksum file names the zip beside it, as sha256sum -c reads it.
(cd "$build" && sha256sum --quiet -c "$name.zip.sha256") || bad "$name.zip.sha256 does not match the zip"

pages=(GUIDE.html GUIDE.en.html WINDOWS.html)
# The pictures are the ones the pages show (each one's presence is checked
# with the pages below); any other member is out of place.
actual="$(zipinfo -1 "$zip")"
mapfile -t pictures < <(echo "$actual" | sed -n "s#^$name/\([^/]*\.\(png\|gif\|jpg\)\)\$#\1#p")
expected="$(printf '%s\n' BUILDINFO.txt "${pages[@]}" LICENSE.txt NOTICE.txt lptctl.exe lptctl.py lpttest.exe "${pictures[@]}" |
            LC_ALL=C sort | sed "s|^|$name/|")"
if [ "$actual" != "$expected" ]; then
  bad "members differ from the expected list (sorted, one folder):"
  diff <(echo "$expected") <(echo "$actual")
fi
if echo "$actual" | grep -iq -e '\.sys$' -e 'lptwdmio' -e 'lptsim'; then
  bad "a driver or simulator file is in the program's zip"
fi
times="$(zipinfo -T -l "$zip" | awk 'NF >= 9 && $1 ~ /^-/ { print $8 }' | sort -u)"
[ "$(echo "$times" | wc -l)" -eq 1 ] || bad "members carry different times: $(echo $times)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work" || bad "unzip failed"
exe="$work/$name/lpttest.exe"
if [ -f "$exe" ]; then
  cmp -s "$exe" "$build/src/ui/lpttest.exe" || bad "lpttest.exe in the zip is not the one built in $build"
  # FileVersion and ProductVersion, UTF-16 strings of the version resource.
  [ "$(strings -el "$exe" | grep -cFx "$version")" -ge 2 ] ||
    bad "the version resource of lpttest.exe does not say $version"
  if strings -a "$exe" | grep -qF "$source_dir"; then
    bad "lpttest.exe holds the build path $source_dir"
  fi
fi
for tool in lptctl; do
  exe="$work/$name/$tool.exe"
  [ -f "$exe" ] || continue
  cmp -s "$exe" "$build/src/ctl/$tool.exe" || bad "$tool.exe in the zip is not the one built in $build"
  [ "$(strings -el "$exe" | grep -cFx "$version")" -ge 2 ] ||
    bad "the version resource of $tool.exe does not say $version"
  if strings -a "$exe" | grep -qF "$source_dir"; then
    bad "$tool.exe holds the build path $source_dir"
  fi
done
cmp -s "$work/$name/lptctl.py" "$source_dir/python/lptctl.py" 2>/dev/null ||
  bad "lptctl.py in the zip is not python/lptctl.py of the source tree"
# The build information names the commit the sources are at and each tool.
info="$work/$name/BUILDINFO.txt"
commit="$(git -C "$source_dir" rev-parse HEAD 2>/dev/null)"
if [ -n "$commit" ]; then
  grep -q "^Source commit: $commit" "$info" 2>/dev/null || bad "BUILDINFO.txt does not name the commit $commit"
fi
for field in Compiler Binutils CMake CPack Pandoc; do
  grep -Eq "^$field: +[^ ]" "$info" 2>/dev/null && ! grep -Eq "^$field: +unknown" "$info" ||
    bad "BUILDINFO.txt does not say the $field version"
done
for guide in GUIDE.html GUIDE.en.html; do
  for picture in guide-window.png guide-capture.png; do
    grep -q "<img src=\"$picture\"" "$work/$name/$guide" 2>/dev/null || bad "$guide does not show $picture"
  done
done
# Every picture in the zip is shown by a page.
for picture in "${pictures[@]}"; do
  grep -qF "src=\"$picture\"" "${pages[@]/#/$work/$name/}" 2>/dev/null || bad "no page shows $picture"
done
"$source_dir/tests/package/check-pages.py" "$work/$name" "${pages[@]}" --crlf LICENSE.txt NOTICE.txt || status=1
rm -rf "$build/package-pages"
"$source_dir/tests/package/browse-pages.py" "$work/$name" "$build/package-pages" "${pages[@]}" || status=1

[ $status -eq 0 ] && echo "package: $zip ($(sha256sum "$zip" | cut -c1-16)…) holds $(echo "$actual" | wc -l) files as expected"
exit $status
