#!/usr/bin/env bash
# A script of scenarios planted with errors, for e2e-lib-test.sh: each
# stands for a way a check can go wrong.
#
# Scenarios ("32": the 32-bit build runs it too):
#   arithmetic    32  a division by zero in a check, inside a function
#   command           a command that fails outside any condition
#   substitution      a command that fails inside a command substitution
#   tail              a check whose last line is a test that did not hold
#   expected      32  failures written as such: the scenario passes
#   failed            a check that fails: its message, exit 1
# shellcheck source=../../e2e/e2e-lib.sh
. "$(dirname "$0")/../../e2e/e2e-lib.sh"
scenario="$1" work="$2" stage=/nonexistent spy=/nonexistent
e2e_begin

divide() { echo $(($1 / $2)); }
check() {
  local quotient
  quotient=$(($1 / $2))
  echo "quotient $quotient"
}

scenario_arithmetic() {
  check 4 2
  check 1 0
  note "the check went on"
}
scenario_command() {
  false
  note "the check went on"
}
scenario_substitution() {
  local x
  x="$(divide 1 0; echo more)"
  note "the check went on: $x"
}
scenario_tail() {
  local left
  left="$(echo 3)"
  [ "$left" = 4 ] && note "four"
}
scenario_expected() {
  local code=0 count
  false || code=$?
  [ "$code" = 1 ] || fail "code $code"
  if grep -q nothing /dev/null; then fail "grep found nothing"; fi
  ! grep -q nothing /dev/null || fail "grep found nothing"
  count="$(grep -c nothing /dev/null || true)"
  [ "$count" = 0 ] || fail "count $count"
  note "every expected failure taken as such"
}
scenario_failed() {
  fail "the level did not come"
}

e2e_run
