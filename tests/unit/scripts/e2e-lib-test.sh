#!/usr/bin/env bash
# The end-to-end scripts' shared head (tests/e2e/e2e-lib.sh) on scenarios
# planted with errors (planted.sh): a scenario passes only when it ran to
# its end, whatever went wrong in it, and says why it failed.
#   e2e-lib-test.sh WORK_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
mkdir -p "$work"
status=0

# scenario, exit code, a text its output must hold
cases=(
  "arithmetic|1|the scenario ended before its end"
  "command|1|unexpected error: \"false\" returned 1 at planted.sh:"
  "substitution|1|unexpected error: \"x=\"\$(divide 1 0; echo more)\"\" returned 1"
  "tail|1|unexpected error: \"[ \"\$left\" = 4 ]\" returned 1"
  "expected|0|ok: expected"
  "failed|1|FAIL (failed): the level did not come"
  "nosuch|2|unknown scenario nosuch"
)
for row in "${cases[@]}"; do
  IFS='|' read -r scenario want text <<<"$row"
  code=0
  out="$("$here/planted.sh" "$scenario" "$work" 2>&1)" || code=$?
  problem=""
  [ "$code" = "$want" ] || problem="exit code $code, not $want"
  [[ "$out" == *"$text"* ]] || problem+="${problem:+; }no '$text'"
  if [ "$want" != 0 ] && [[ "$out" == *"ok: $scenario"* ]]; then problem+="${problem:+; }it says ok"; fi
  [[ "$out" != *"the check went on"* ]] || problem+="${problem:+; }the check went on after the error"
  if [ -n "$problem" ]; then
    echo "FAIL $scenario: $problem; output:"
    sed 's/^/    /' <<<"$out"
    status=1
  else
    echo "ok $scenario: exit $code"
  fi
done

# CMake's lists come from the head.
listed="$("$here/planted.sh" --list | tr '\n' ' ')"
[ "$listed" = "arithmetic command substitution tail expected failed " ] || { echo "FAIL --list: $listed"; status=1; }
listed="$("$here/planted.sh" --list win32 | tr '\n' ' ')"
[ "$listed" = "arithmetic expected " ] || { echo "FAIL --list win32: $listed"; status=1; }
exit $status
