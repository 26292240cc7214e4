# Replays a streamed log of the LPT simulator (e2ewatch stream) register by
# register. A register holds the value its first successful read returned,
# then the value of each successful write. Every successful write must
# change exactly one bit of the value its register held (one toggle: no
# lost update, no byte copied from another register), and its register must
# have been read successfully since it last changed (a toggle writes only
# what it read). A read must return what the register holds (nothing
# outside the log changed it). Failed calls change nothing.
#
#   awk -f replay.awk [-v absent_ok=1] STREAM
#
# absent_ok: writes to an absent port are allowed (they change nothing);
# otherwise they fail the replay. Prints one line of figures, or "FAIL ..."
# with exit code 1.

function hex(s, i, n) {
    s = tolower(s)
    sub(/^0x/, "", s)
    n = 0
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}

function bits(v, n) {
    n = 0
    for (; v > 0; v = int(v / 2))
        n += v % 2
    return n
}

function bitxor(a, b, r, p) {
    r = 0
    for (p = 1; a > 0 || b > 0; p *= 2) {
        if ((a % 2) != (b % 2))
            r += p
        a = int(a / 2)
        b = int(b / 2)
    }
    return r
}

function fail(m) {
    print "FAIL " m
    failed = 1
    exit 1
}

BEGIN { toggles = 0; reads = 0; failedCalls = 0; lastPort = ""; portChanges = 0; calls = 0 }

/^# lost/ { fail("the log lost " $3 " entries before they were read") }
/^# streamed/ { streamed = 1 }
/^#/ || /^error/ { next }

# Fields: time_us call kind address io value status flags
{
    if ($2 != lastCall) {
        calls++
        lastCall = $2
        if ($7 != "0x00000000")
            failedCalls++
    }
    if ($7 != "0x00000000")
        next
    v = hex($6)
    io = $5
    if ($8 == "absent") {
        if ($3 == "W" && !absent_ok)
            fail("write of " $6 " to " io " of an absent port at " $1 " us")
        next
    }
    if ($3 == "R") {
        reads++
        if ((io in held) && held[io] != v)
            fail("read of " io " at " $1 " us gave " $6 ", the register held " sprintf("0x%02X", held[io]))
        held[io] = v
        readSince[io] = 1
        next
    }
    if ($3 != "W")
        next
    if (!(io in held))
        fail("write of " $6 " to " io " at " $1 " us before any read of it")
    if (!readSince[io])
        fail("write of " $6 " to " io " at " $1 " us with no successful read since its last change")
    changed = bits(bitxor(v, held[io]))
    if (changed != 1)
        fail("write of " $6 " to " io " at " $1 " us changes " changed " bits of " sprintf("0x%02X", held[io]))
    held[io] = v
    readSince[io] = 0
    toggles++
    port = substr(io, 1, 4)
    if (lastPort != "" && port != lastPort)
        portChanges++
    lastPort = port
}

END {
    if (failed)
        exit 1
    if (!streamed)
        fail("the stream did not end with the device's close")
    printf "toggles %d reads %d calls %d failed_calls %d port_changes %d\n", toggles, reads, calls, failedCalls, portChanges
}
