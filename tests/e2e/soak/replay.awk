# Replays a streamed log of the LPT simulator (e2ewatch stream) register by
# register. A register holds the value its first successful read returned,
# then the value of each successful write. Every successful write must
# change exactly one bit of the value its register held (one toggle: no
# lost update, no byte copied from another register), and its register must
# have been read successfully since it last changed (a toggle writes only
# what it read). A read must return what the register holds (nothing
# outside the log changed it). Failed calls change nothing.
#
#   awk -f ../simlog.awk -f replay.awk [-v absent_ok=1] STREAM
#
# absent_ok: writes to an absent port are allowed (they change nothing);
# otherwise they fail the replay. Prints one line of figures, or "FAIL ..."
# with exit code 1.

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

Lost { fail("the log lost " Lost " entries before they were read") }
/^# streamed/ { streamed = 1 }
!Entry { next }

{
    if (Call != lastCall) {
        calls++
        lastCall = Call
        if (!Succeeded)
            failedCalls++
    }
    if (!Succeeded)
        next
    if (Flags == "absent") {
        if (Kind == "W" && !absent_ok)
            fail("write of " ValueText " to " Io " of an absent port at " TimeUs " us")
        next
    }
    if (Kind == "R") {
        reads++
        if ((Io in held) && held[Io] != Value)
            fail("read of " Io " at " TimeUs " us gave " ValueText ", the register held " sprintf("0x%02X", held[Io]))
        held[Io] = Value
        readSince[Io] = 1
        next
    }
    if (Kind != "W")
        next
    if (!(Io in held))
        fail("write of " ValueText " to " Io " at " TimeUs " us before any read of it")
    if (!readSince[Io])
        fail("write of " ValueText " to " Io " at " TimeUs " us with no successful read since its last change")
    changed = bits(bitxor(Value, held[Io]))
    if (changed != 1)
        fail("write of " ValueText " to " Io " at " TimeUs " us changes " changed " bits of " sprintf("0x%02X", held[Io]))
    held[Io] = Value
    readSince[Io] = 0
    toggles++
    port = substr(Io, 1, 4)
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
