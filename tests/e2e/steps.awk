# What the checks of steps on the wire share: given before a check's own
# program, after simlog.awk where the check reads the simulator's log.
#
#   awk -v slack=MS -v hang=MS -f steps.awk -f CHECK INPUT
# (steps_check in e2e-lib.sh runs a check given as text this way)
#
# fail(m)        prints "FAIL m" and ends the check with status 1 (END rules
#                test failed first, as awk runs them after an exit)
# ms(us)         microseconds as milliseconds
# odd(value)     the low bit of a hexadecimal value as printed (0x01): awk
#                may read such a text as the number 0
# median(a, k)   the median of a[1..k]; sorts a
# step(what, g, d)
#                one step of g ms where a delay of d was due: never shorter
#                (less 1 ms for the clocks), and no hang (hang, in ms)

BEGIN { n = 0 }
function fail(m) { print "FAIL " m; failed = 1; exit 1 }
function ms(us) { return us / 1000 }
function odd(value) { return (index("0123456789abcdef", tolower(substr(value, length(value), 1))) - 1) % 2 }
function median(a, k,    i, j, x) {
  for (i = 2; i <= k; i++) {
    x = a[i]
    for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]
    a[j + 1] = x
  }
  return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
}
function step(what, g, d) {
  if (g < d - 1 || g > d + hang) fail(what " " g " ms, not within [" d - 1 ", " d + hang "]")
}

# halves(t, v, n, delay): the half-periods of one pin from its n changes,
# at t[0..n-1] us to the levels v[]: the level alternates, each half-period
# is a step of delay, and the shortest is within slack of it (a wave or a
# cycle of the wrong delay fails). Sets half[1..n-1], least, worst, sum and
# mid (their median).
function halves(t, v, n, delay,    i, h) {
  sum = 0; worst = 0; least = 1e9
  for (i = 1; i < n; i++) {
    if (v[i] == v[i - 1]) fail("the pin went to " v[i] " twice running, at " t[i] " us")
    h = ms(t[i] - t[i - 1])
    step("half-period", h, delay)
    half[i] = h
    sum += h; if (h > worst) worst = h; if (h < least) least = h
  }
  if (least > delay + slack) fail("shortest half-period " least " ms, more than " delay + slack)
  mid = median(half, n - 1)
}
