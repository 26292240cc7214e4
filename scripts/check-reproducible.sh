#!/usr/bin/env bash
# Shows that the release packages are reproducible: clones this checkout's
# last commit twice, into folders of different names and depths, builds the
# package of each preset in both clones from scratch, and compares the zips
# (and their .sha256 files) byte for byte. On a difference it names the files
# in the zip that differ.
#
#   scripts/check-reproducible.sh [PRESET...]   default: win32 win64
#
# LPT_REPRO_DIR: the folder for the two clones (default: a new one under
# /tmp); it is removed after a success and kept after a failure. Only
# committed work is compared: the clones take HEAD.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(win32 win64)
base="${LPT_REPRO_DIR:-$(mktemp -d /tmp/lpttest-repro.XXXXXX)}"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check-reproducible: $root has uncommitted changes; the clones build $(git -C "$root" rev-parse --short HEAD) without them"
fi

# Two clones whose paths differ in name and length, so that a build path or
# its length left in a file shows up.
one="$base/a/x"
two="$base/b/yy/lpttest-second-clone"
for dir in "$one" "$two"; do
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  git clone -q "$root" "$dir" || exit 1
done
echo "check-reproducible: commit $(git -C "$one" rev-parse --short HEAD) cloned into $one and $two"

status=0
for preset in "${presets[@]}"; do
  for dir in "$one" "$two"; do
    echo "== $preset in $dir"
    "$dir/scripts/build.sh" "$preset:package" >"$dir/package-$preset.log" 2>&1 ||
      { tail -n 30 "$dir/package-$preset.log"; exit 1; }
  done
  zip_one="$(ls "$one/build/$preset"/lpttest-*.zip)"
  name="$(basename "$zip_one")"
  zip_two="$two/build/$preset/$name"
  sha256sum "$zip_one" "$zip_two"
  if cmp -s "$zip_one" "$zip_two" && cmp -s "$zip_one.sha256" "$zip_two.sha256"; then
    echo "check-reproducible: $preset: $name identical in both clones"
  else
    status=1
    echo "check-reproducible: $preset: $name DIFFERS between the clones"
    rm -rf "$base/unzip-$preset"
    mkdir -p "$base/unzip-$preset"/{one,two}
    unzip -q "$zip_one" -d "$base/unzip-$preset/one"
    unzip -q "$zip_two" -d "$base/unzip-$preset/two"
    diff -rq "$base/unzip-$preset/one" "$base/unzip-$preset/two"
    zipinfo -v "$zip_one" >"$base/unzip-$preset/one.zipinfo"
    zipinfo -v "$zip_two" >"$base/unzip-$preset/two.zipinfo"
    diff "$base/unzip-$preset/one.zipinfo" "$base/unzip-$preset/two.zipinfo" | head -n 20
  fi
done

if [ $status -eq 0 ]; then
  rm -rf "$base"
  echo "check-reproducible: all packages identical"
else
  echo "check-reproducible: clones kept in $base"
fi
exit $status
