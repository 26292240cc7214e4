# The level changes in a Value Change Dump as sigrok-cli writes it back
# (sigrok-cli -I vcd -i FILE -O vcd), one line each:
#   time_us port pin level
# sigrok-cli keeps the wires in the order of the dump it read but drops the
# scopes, so a wire's place names its port and pin: lptsim vcd declares
# pin1 to pin17 of lpt3bc, then of lpt378, then of lpt278. The lines of
# time 0 are the levels the dump starts with.

BEGIN { split("3bc 378 278", PORT, " ") }

$1 == "$var" {
    place[$4] = wires++
    next
}

/^#/ {
    time = substr($1, 2) + 0
    for (i = 2; i <= NF; i++) change($i)
    next
}

!/^\$/ && NF == 1 && time != "" { change($1) }

function change(token, code, p) {
    code = substr(token, 2)
    if (!(code in place)) return
    p = place[code]
    print time, PORT[int(p / 17) + 1], p % 17 + 1, substr(token, 1, 1)
}
