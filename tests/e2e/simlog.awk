# The one reader of the simulator's log lines (tools/lptsim/LptLogLines.h),
# as lptsim log and e2ewatch stream print them. A check that reads the log
# runs after it on the same input:
#
#   awk -f simlog.awk -f CHECK.awk LOG
#
# Before the check's rules see a line, this sets, for an entry:
#   Entry 1, TimeUs (microseconds, as printed), Call, Kind (R, W or ?), Address (the
#   record's byte as printed), Io (the register it names, as printed:
#   0x378 ... 0x27A, or - for a call without records), ValueText (as
#   printed) and Value (its number), Status (as printed), Succeeded (1 when
#   the call succeeded), Flags (-, absent, norecord or unserved);
# and for a note (a line starting with #) Entry 0, with Lost the entries the
# ring overwrote before they were read when the note says so. A line of
# neither kind (a tool's "error ..." line) has Entry 0 as well.

function hex(s, i, n) {
    s = tolower(s)
    sub(/^0x/, "", s)
    n = 0
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}

{
    sub(/\r$/, "") # wine's console ends its lines in CR LF
    Entry = 0
    Lost = 0
}

/^# lost / { Lost = $3 + 0 }

/^[0-9]/ && NF == 8 {
    Entry = 1
    TimeUs = $1
    Call = $2
    Kind = $3
    Address = $4
    Io = $5
    ValueText = $6
    Value = hex($6)
    Status = $7
    Succeeded = $7 == "0x00000000"
    Flags = $8
}
