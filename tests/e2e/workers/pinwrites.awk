# The pin writes in a log of the LPT simulator (lptsim log) for the port at
# $378: one line per successful write to its data or control register,
#   time_us pin value
# where pin is the one pin whose bit the write changed against the
# register's value as last read or written, and "?" when the write changed
# no bit or more than one (a toggle always changes exactly one). Every
# toggle reads its register first, so each write has a value to compare to.

function hex(s, i, n) {
    s = tolower(s)
    sub(/^0x/, "", s)
    n = 0
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}

function bit(v, b) { return int(v / 2 ^ b) % 2 }

BEGIN {
    split("2 3 4 5 6 7 8 9", DATA, " ")
    split("1 14 16 17", CONTROL, " ")
}

/^#/ { next }

# Fields: time_us call kind address io value status flags
($5 == "0x378" || $5 == "0x37A") && $7 == "0x00000000" {
    v = hex($6)
    if ($3 == "W" && ($5 in last)) {
        changed = 0
        for (b = 0; b < 8; b++)
            if (bit(v, b) != bit(last[$5], b)) {
                changed++
                which = b
            }
        pin = "?"
        if (changed == 1 && $5 == "0x378")
            pin = DATA[which + 1]
        else if (changed == 1 && which < 4)
            pin = CONTROL[which + 1]
        print $1, pin, $6
    }
    last[$5] = v
}
