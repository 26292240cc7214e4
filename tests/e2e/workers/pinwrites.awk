# The pin writes in a log of the LPT simulator (lptsim log) for the port at
# $378: one line per successful write to its data or control register,
#   time_us pin value
# where pin is the one pin whose bit the write changed against the
# register's value as last read or written, and "?" when the write changed
# no bit or more than one (a toggle always changes exactly one).
#
#   awk -f ../simlog.awk -f pinwrites.awk LOG

function bit(v, b) { return int(v / 2 ^ b) % 2 }

BEGIN {
    split("2 3 4 5 6 7 8 9", DATA, " ")
    split("1 14 16 17", CONTROL, " ")
}

# Every toggle reads its register first, so each write has a value to
# compare to.
Entry && (Io == "0x378" || Io == "0x37A") && Succeeded {
    if (Kind == "W" && (Io in last)) {
        changed = 0
        for (b = 0; b < 8; b++)
            if (bit(Value, b) != bit(last[Io], b)) {
                changed++
                which = b
            }
        pin = "?"
        if (changed == 1 && Io == "0x378")
            pin = DATA[which + 1]
        else if (changed == 1 && which < 4)
            pin = CONTROL[which + 1]
        print TimeUs, pin, ValueText
    }
    last[Io] = Value
}
