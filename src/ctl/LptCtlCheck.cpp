// lptctl check: the driver's protocol on the named port, then, with a
// loopback plug, each of the port's lines driven both ways.
//
// What the protocol defines is pass or FAIL: a read record comes back with
// its address byte as sent and the register's value (read with two value
// bytes that differ in every bit, so a driver that leaves the byte as sent
// cannot pass by chance); a write reaches the register its address byte
// names and no other; the other ports' registers stay as they were. What it
// leaves to the driver is info: a batch of several records, the byte count,
// how an absent port reads, each call's time, and the odd requests.
#include "LptCtlCheck.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "BatchProbe.h"
#include "LPTIO.h"
#include "LptCtlSession.h"
#include "LptCtlText.h"
#include "LptCtlWords.h"
#include "lptpins.h"
#include "lptproto.h"

namespace ctl {

namespace {

using lpt::LogHex;
using lpt::LPT_CONTROL;
using lpt::LPT_DATA;
using lpt::LPT_STATE;

// The calls each timing takes.
constexpr int TIMED_CALLS = 300;

// The control register's bits that drive pins 1, 14, 16 and 17; the check
// keeps the others (the direction and the interrupt enable) as it found
// them.
constexpr std::uint8_t CONTROL_LINES = 0x0F;

// A fault a transfer met: the check ends there.
struct TTransferFailed {
    // The finished result, exit code and message together, made where the transfer failed, while
    // LastError still belongs to that call. Run returns it after putting the registers back.
    TCtlResult Result;
};

// One check of one port. Steps does the work in order and reports as it goes, while Run surrounds
// it with saving and putting back the registers. An object serves a single Run: the counters are
// not reset, and CheckLines appends to Outputs and Inputs, so a second call would count and list
// things twice.
class TCheck {
public:
    TCheck(TCtlSession& s, const TCtlCommand& c) : S(s), C(c), Port(s.Port()) {}

    // The exit code is settled in a fixed order: a failed transfer first, then a failure to put
    // the registers back, then Ctrl+C, then failed checks. A check with two FAIL lines that is
    // then interrupted thus ends with CTL_INTERRUPTED, not CTL_CHECK_FAILED.
    TCtlResult Run() {
        std::uint8_t data = 0, control = 0;
        TCtlResult failure;
        // Both registers are read before anything is written. If either read fails there is no
        // value to put back later, so the check returns with the port untouched and without a note
        // or a summary.
        if (!S.Read(LPT_DATA, data, failure) || !S.Read(LPT_CONTROL, control, failure))
            return failure;
        SavedData = data;
        SavedControl = control;
        // Told before the first write and flushed, so the output already holds the two original
        // values if the process is killed before it can put them back.
        Notice();
        TCtlResult result;
        bool cut = false;
        try {
            // Steps returns false only for Ctrl+C. A failed check is merely counted and the steps
            // go on, while a failed transfer leaves by exception from whatever depth it happened
            // at.
            cut = !Steps();
        } catch (const TTransferFailed& failed) {
            result = failed.Result;
        }
        // Put back what the check changed, whatever ended it. A register
        // it never wrote is left alone: a driver whose reads are not sound
        // gave no value to put back.
        const bool dataBack = !DataWritten || S.Connection().WritePort(Port, LPT_DATA, SavedData);
        // Taken at once, because the control write below may replace the connection's last error.
        // The message later uses this one when the data register could not be put back, and the
        // control write's error otherwise.
        const std::uint32_t dataError = dataBack ? 0 : S.Connection().LastError();
        const bool controlBack = !ControlWritten || S.Connection().WritePort(Port, LPT_CONTROL, SavedControl);
        // Only a check that met no transfer failure reports this one. An earlier failure is the
        // cause worth telling, and its message is kept.
        if (result.Code == CTL_DONE && (!dataBack || !controlBack))
            result = S.Failed("putting back the data and control registers of " + S.PortText() + " ($" +
                                  Hex(SavedData) + ", $" + Hex(SavedControl) + ")",
                              dataBack ? S.Connection().LastError() : dataError);
        // Comes after the registers are back and before any return below, so the counts are
        // printed even when a transfer failed or Ctrl+C cut the check short.
        Summary(cut);
        if (result.Code != CTL_DONE)
            return result;
        if (cut)
            return {CTL_INTERRUPTED,
                    "the check of " + S.PortText() + " was cut short by Ctrl+C; its registers are back",
                    true};
        if (Fails > 0)
            return {CTL_CHECK_FAILED, std::to_string(Fails) + (Fails == 1 ? " check" : " checks") + " of " +
                                          S.PortText() + " failed"};
        return {};
    }

private:
    // Drops the first character of LogHex's text; the messages write the $ themselves in front of
    // the digits.
    static std::string Hex(std::uint8_t v) { return LogHex(v, 2).substr(1); }

    // ---- the report ----

    void Line(const char* verdict, const std::string& name, const std::string& text) {
        // With --json each result is one object on a line of its own. The name and text are quoted
        // by CtlJsonString; the verdict goes in as it is, being one of the three fixed words Pass,
        // Fail and Info hand over.
        if (S.Json())
            S.Out() << "{\"port\":\"" << S.PortText() << "\",\"check\":" << CtlJsonString(name)
                    << ",\"result\":\"" << verdict << "\",\"text\":" << CtlJsonString(text) << "}\n";
        else
            S.Out() << verdict << ' ' << name << ": " << text << '\n';
        // Flushed per line, so a script reading through a pipe sees each result as it is reached,
        // not when the check ends.
        S.Out().flush();
    }
    void Pass(const std::string& name, const std::string& text) {
        ++Passes;
        Line("pass", name, text);
    }
    void Fail(const std::string& name, const std::string& text) {
        // This count alone decides between CTL_DONE and CTL_CHECK_FAILED once all steps have run.
        // Several faults joined in one text count as one failed check.
        ++Fails;
        Line("FAIL", name, text);
    }
    void Info(const std::string& name, const std::string& text) {
        ++Infos;
        Line("info", name, text);
    }

    void Notice() {
        const std::string text = "drives every output pin of " + S.PortText() +
                                 " (1 to 9, 14, 16, 17) and puts its data ($" + Hex(SavedData) +
                                 ") and control ($" + Hex(SavedControl) + ") registers back at the end";
        if (S.Json())
            S.Out() << "{\"port\":\"" << S.PortText() << "\",\"note\":" << CtlJsonString(text) << "}\n";
        else
            S.Out() << "note: " << text << '\n';
        S.Out().flush();
    }

    void Summary(bool cut) {
        if (S.Json())
            S.Out() << "{\"port\":\"" << S.PortText() << "\",\"pass\":" << Passes << ",\"fail\":" << Fails
                    << ",\"info\":" << Infos << ",\"cut\":" << (cut ? "true" : "false") << "}\n";
        else
            S.Out() << "check of " << S.PortText() << ": " << Passes << " pass, " << Fails << " FAIL, "
                    << Infos << " info" << (cut ? ", cut short by Ctrl+C" : "") << '\n';
    }

    // ---- transfers: a failed one ends the check ----

    std::uint8_t Read(std::uint8_t port, std::uint8_t reg) {
        std::uint8_t value = 0;
        if (!S.Connection().ReadPort(port, reg, value))
            throw TTransferFailed{S.Failed(std::string("reading the ") + CtlRegisterName(reg) +
                                               " register of " + CtlPortText(port),
                                           S.Connection().LastError())};
        return value;
    }
    // Has no port argument: it writes to the checked port and nowhere else, which keeps the other
    // ports read only.
    void Write(std::uint8_t reg, std::uint8_t value) {
        (reg == LPT_DATA ? DataWritten : ControlWritten) = true;
        // The flag is already set at this point, so a write that fails still counts as one that
        // may have changed the register, and Run puts the saved value back.
        if (!S.Connection().WritePort(Port, reg, value))
            throw TTransferFailed{
                S.Failed(std::string("writing the ") + CtlRegisterName(reg) + " register of " + S.PortText(),
                         S.Connection().LastError())};
    }
    // One read record through the raw call: the record as it came back.
    lpt::TPortTransfer RawRead(std::uint8_t address, std::uint8_t sent, std::uint32_t& returned) {
        // The same record is both input and output of the call, so what comes back overwrites what
        // was sent. The address byte holds the port in its high four bits and the register in the
        // low ones: $21 is selector 2, register 1, the status register.
        lpt::TPortTransfer record{address, sent};
        if (!S.Connection().DeviceCall(IOCTL_LPT_READ, &record, sizeof record, sizeof record, returned))
            throw TTransferFailed{
                S.Failed("a read of " + CtlPortText(address & 0xF0) + " (address byte $" + Hex(address) + ")",
                         S.Connection().LastError())};
        return record;
    }

    bool Interrupted() { return S.Host().Interrupted(); }

    // ---- the steps; false when Ctrl+C cut them short ----

    bool Steps() {
        const bool reads = CheckReads();
        if (Interrupted())
            return false;
        std::array<std::array<std::uint8_t, 3>, 3> othersBefore{};
        // Must stand before the first CheckWrite: CheckOthers compares with these values to tell
        // whether a write reached the wrong port.
        ReadOthers(othersBefore);
        bool writes = false;
        if (reads) {
            // $55 and $AA are each other's complement, so every bit of the latch is written and
            // read back both as 0 and as 1. $05 and $0A do the same for control's four lines.
            writes = CheckWrite(LPT_DATA, {0x55, 0xAA, 0x3C});
            if (Interrupted())
                return false;
            // The call stands to the left of && on purpose: the other way round, a failed data
            // check would skip the control register altogether.
            writes = CheckWrite(LPT_CONTROL, {0x05, 0x0A, 0x03}) && writes;
            if (Interrupted())
                return false;
            CheckOthers(othersBefore);
        } else {
            // Nothing has been written on this path, so Run has nothing to put back; the batch
            // probe and the read timing below still run.
            Info("write", "not judged: a read does not give the register's value");
        }
        if (Interrupted())
            return false;
        Info("batch", lpt::ProbeBatchReads(S.Connection(), Port).Text);
        if (Interrupted())
            return false;
        TimeCalls(reads);
        if (Interrupted())
            return false;
        // False here means Ctrl+C, not an unfavourable answer from the driver, which is only told
        // as info.
        if (C.OddRequests && !OddRequests())
            return false;
        if (C.Plug == TCtlPlug::None)
            return true;
        // Driving a line takes a write and seeing it takes a read. With either in doubt, a wire's
        // verdict would blame the plug for what the driver did, so the step is told as info and
        // the check counts as complete.
        if (!reads || !writes) {
            Info("lines", "not checked: the driver's reads or writes are not sound");
            return true;
        }
        return CheckLines();
    }

    // Each register read twice through the raw call, its value byte sent as
    // $5A, then $A5: both must come back with the address byte as sent and
    // one value.
    bool CheckReads() {
        // Each register adds its first value to seen and at most one fault to wrong. All three are
        // read even after a fault, so a single FAIL line tells about every register.
        std::string seen, wrong;
        std::uint32_t returned = 0;
        for (std::uint8_t reg : {LPT_DATA, LPT_STATE, LPT_CONTROL}) {
            const std::uint8_t address = Port | reg;
            std::uint32_t firstReturned = 0;
            const lpt::TPortTransfer a = RawRead(address, 0x5A, firstReturned);
            const lpt::TPortTransfer b = RawRead(address, 0xA5, returned);
            // The byte count told below is that of the first call for the data register; the
            // counts of the other five calls are dropped.
            if (reg == LPT_DATA)
                Returned = firstReturned;
            const std::string name = CtlRegisterName(reg);
            seen += (seen.empty() ? "" : ", ") + name + " $" + Hex(a.Value);
            // The branches run from the most telling fault to the least. Both values must match
            // what was sent for the second one: a register that really holds $5A gives $5A twice
            // and passes, while a driver that leaves the byte alone gives $5A, then $A5.
            if (a.Address != address || b.Address != address)
                wrong += (wrong.empty() ? "" : "; ") + name + ": address byte $" + Hex(address) +
                         " came back as $" + Hex(a.Address != address ? a.Address : b.Address);
            else if (a.Value == 0x5A && b.Value == 0xA5)
                wrong +=
                    (wrong.empty() ? "" : "; ") + name + ": the value byte came back as sent ($5A, then $A5)";
            else if (a.Value != b.Value)
                wrong += (wrong.empty() ? "" : "; ") + name + ": sent $5A came back $" + Hex(a.Value) +
                         ", sent $A5 came back $" + Hex(b.Value);
        }
        Info("byte count", "a read of one record gave back " + std::to_string(Returned) +
                               (Returned == 1 ? " byte" : " bytes") + " (the protocol does not look at it)");
        if (!wrong.empty()) {
            Fail("read", wrong);
            return false;
        }
        Pass("read", "each register read with value bytes $5A and $A5 gave its own value both times, address "
                     "bytes as sent (" +
                         seen + ")");
        return true;
    }

    // Each value written to the register, read back: the data latch whole,
    // control's four lines; the other register left as it was.
    bool CheckWrite(std::uint8_t reg, std::initializer_list<std::uint8_t> values) {
        const std::uint8_t other = reg == LPT_DATA ? LPT_CONTROL : LPT_DATA;
        // Control is compared in its low four bits only. Its other bits are sent as they were
        // found: with $C4 saved, the value $05 goes out as $C5, and a read back of $05 would still
        // agree.
        const std::uint8_t mask = reg == LPT_DATA ? 0xFF : CONTROL_LINES;
        const std::string name = std::string("write ") + CtlRegisterName(reg);
        std::string sent, wrong;
        for (std::uint8_t v : values) {
            const std::uint8_t value =
                reg == LPT_DATA ? v : static_cast<std::uint8_t>((SavedControl & ~mask) | v);
            // Read afresh before each write, so a change of the other register is laid to the very
            // value that caused it and is not repeated for the values after it.
            const std::uint8_t otherBefore = Read(Port, other);
            Write(reg, value);
            const std::uint8_t back = Read(Port, reg);
            const std::uint8_t otherAfter = Read(Port, other);
            sent += (sent.empty() ? "$" : ", $") + Hex(value);
            // One fault per value at most: a change of the other register is mentioned only when
            // the written register itself read back right.
            if ((back & mask) != (value & mask))
                wrong += (wrong.empty() ? "" : "; ") + std::string("wrote $") + Hex(value) + ", read back $" +
                         Hex(back);
            else if (otherAfter != otherBefore)
                wrong += (wrong.empty() ? "" : "; ") + std::string("wrote $") + Hex(value) + ", and the " +
                         CtlRegisterName(other) + " register went from $" + Hex(otherBefore) + " to $" +
                         Hex(otherAfter);
        }
        if (!wrong.empty()) {
            Fail(name, wrong);
            return false;
        }
        Pass(name, "wrote " + sent + " and read each back" + (reg == LPT_CONTROL ? " (bits 0 to 3)" : "") +
                       ", the " + CtlRegisterName(other) + " register unchanged");
        return true;
    }

    // The other two ports' registers, read only.
    void ReadOthers(std::array<std::array<std::uint8_t, 3>, 3>& values) {
        for (std::size_t i = 0; i < lpt::PORT_TEXTS.size(); ++i)
            if (lpt::PORT_TEXTS[i].Port != Port)
                for (std::uint8_t reg : {LPT_DATA, LPT_STATE, LPT_CONTROL})
                    values[i][reg] = Read(lpt::PORT_TEXTS[i].Port, reg);
    }

    void CheckOthers(const std::array<std::array<std::uint8_t, 3>, 3>& before) {
        std::array<std::array<std::uint8_t, 3>, 3> after{};
        ReadOthers(after);
        for (std::size_t i = 0; i < lpt::PORT_TEXTS.size(); ++i) {
            const std::uint8_t port = lpt::PORT_TEXTS[i].Port;
            if (port == Port)
                continue;
            const auto& b = before[i];
            const auto& a = after[i];
            const std::string name = "port " + CtlPortText(port);
            const std::string values = "data $" + Hex(b[LPT_DATA]) + ", status $" + Hex(b[LPT_STATE]) +
                                       ", control $" + Hex(b[LPT_CONTROL]);
            // A port that reads $FF throughout gives no evidence either way, so it is told as info
            // instead of passing. The later status value is left out of the test because that
            // register is an input and may have moved.
            if (b[LPT_DATA] == 0xFF && b[LPT_STATE] == 0xFF && b[LPT_CONTROL] == 0xFF &&
                a[LPT_DATA] == 0xFF && a[LPT_CONTROL] == 0xFF) {
                Info(name, "reads as an absent port does: " + values);
                continue;
            }
            // The status register is an input, which its port's outside moves.
            if (a[LPT_DATA] != b[LPT_DATA] || a[LPT_CONTROL] != b[LPT_CONTROL])
                Fail(name, "writes to " + S.PortText() + " changed it: data $" + Hex(b[LPT_DATA]) + " to $" +
                               Hex(a[LPT_DATA]) + ", control $" + Hex(b[LPT_CONTROL]) + " to $" +
                               Hex(a[LPT_CONTROL]));
            else
                Pass(name, "unchanged by the writes to " + S.PortText() + " (" + values + ", read only)");
        }
    }

    // Reads, and when reads give the register's value, writes of the value
    // the latch holds, so that the pins do not move.
    void TimeCalls(bool reads) {
        const auto timed = [this](const char* name, auto call) {
            std::vector<std::uint64_t> us;
            us.reserve(TIMED_CALLS);
            // Ctrl+C ends the loop early and the line then tells how many calls were really made.
            // With none made there is no line at all, and Steps ends the check right after.
            for (int i = 0; i < TIMED_CALLS && !Interrupted(); ++i) {
                const std::uint64_t start = S.Host().NowUs();
                call();
                const std::uint64_t end = S.Host().NowUs();
                // The difference is unsigned: should the clock step back from 800 to 799, plain
                // subtraction would give a huge time and spoil the worst case, so it counts as 0.
                us.push_back(end > start ? end - start : 0);
            }
            if (us.empty())
                return;
            std::sort(us.begin(), us.end());
            // The median is the element in the middle of the sorted times: of 4, 5 and 9 us it is
            // 5, and of 300 times the one at index 150.
            Info(name, "median " + std::to_string(us[us.size() / 2]) + " us, worst " +
                           std::to_string(us.back()) + " us over " + std::to_string(us.size()) + " calls");
        };
        timed("read time", [this] { Read(Port, LPT_DATA); });
        if (!reads)
            return;
        // Read here and not taken from SavedData: CheckWrite has left its last test value in the
        // latch, and writing the saved one would move the pins.
        const std::uint8_t data = Read(Port, LPT_DATA);
        timed("write time", [this, data] { Write(LPT_DATA, data); });
    }

    // Requests a naive driver may not survive, reads only: each one's answer
    // is told, none judged.
    bool OddRequests() {
        struct TOdd {
            const char* Name;
            std::uint32_t Code;
            std::uint32_t Length;
            std::uint8_t Address;
        };
        const TOdd odd[] = {
            {"unknown control code", IOCTL_LPT_READ + 4, 2, static_cast<std::uint8_t>(Port | LPT_DATA)},
            {"odd length (3 bytes)", IOCTL_LPT_READ, 3, static_cast<std::uint8_t>(Port | LPT_DATA)},
            {"zero length", IOCTL_LPT_READ, 0, static_cast<std::uint8_t>(Port | LPT_DATA)},
            {"selector 0", IOCTL_LPT_READ, 2, 0x00},
            {"selector 4", IOCTL_LPT_READ, 2, 0x40},
            {"selector 15", IOCTL_LPT_READ, 2, 0xF0},
            {"register 3 (EPP address)", IOCTL_LPT_READ, 2, static_cast<std::uint8_t>(Port | 3)},
            {"register 4 (EPP data)", IOCTL_LPT_READ, 2, static_cast<std::uint8_t>(Port | 4)},
            {"register 7", IOCTL_LPT_READ, 2, static_cast<std::uint8_t>(Port | 7)},
        };
        for (const TOdd& o : odd) {
            if (Interrupted())
                return false;
            // Four bytes, so the longest request, of 3 bytes, stays inside the buffer. The value
            // byte starts as $5A; an answer that tells $5A may therefore mean that the driver left
            // it alone.
            std::array<std::uint8_t, 4> buffer = {o.Address, 0x5A, 0x00, 0x00};
            std::uint32_t returned = 0;
            // Goes straight to DeviceCall and not through RawRead, since a refusal is an answer to
            // report here and must not end the check. A zero length is sent with a null buffer, so
            // the value byte told for it is the one set above.
            const bool ok = S.Connection().DeviceCall(o.Code, o.Length == 0 ? nullptr : buffer.data(),
                                                      o.Length, o.Length, returned);
            const std::uint32_t error = ok ? 0 : S.Connection().LastError();
            std::string text = "sent address byte $" + Hex(o.Address) + ", " + std::to_string(o.Length) +
                               " bytes, code $" + LogHex(o.Code, 8).substr(1) + ": ";
            text += ok ? "accepted, value byte $" + Hex(buffer[1]) + ", " + std::to_string(returned) +
                             " bytes back"
                       : "refused, error " + std::to_string(error);
            Info(std::string("odd request ") + o.Name, text);
        }
        return true;
    }

    // ---- the lines ----

    // The twelve outputs in the pin table's order, and the five inputs.
    std::vector<const TLptPin*> Outputs, Inputs;

    // The registers that put output o at level high and every other output
    // at the other level.
    void Drive(std::size_t o, bool high) {
        std::uint8_t data = SavedData, control = SavedControl;
        for (std::size_t i = 0; i < Outputs.size(); ++i) {
            const TLptPin* pin = Outputs[i];
            const int level = (i == o) == high;
            if (pin->Register == LPT_PIN_DATA)
                data = LptPinDrive(pin, data, level);
            else
                control = LptPinDrive(pin, control, level);
        }
        Write(LPT_DATA, data);
        Write(LPT_CONTROL, control);
    }

    // Seen[o][level][i]: input i's level with output o at level and the
    // others at the other.
    std::vector<std::array<std::vector<bool>, 2>> Seen;

    // Holding the others at the opposite level is what makes this tell outputs apart. For an input
    // wired to pin 2, pin 2's patterns read high, then low as its level says; pin 3's read the
    // other way round, because pin 2 is then among the others. A stuck input follows nothing.
    bool Follows(std::size_t o, std::size_t i) const { return Seen[o][1][i] && !Seen[o][0][i]; }

    // The plug tables name connector pins, while Seen is indexed by place in Outputs and Inputs;
    // this and InputIndex translate between the two.
    std::size_t OutputIndex(int pin) const {
        for (std::size_t o = 0; o < Outputs.size(); ++o)
            if (Outputs[o]->Pin == pin)
                return o;
        return Outputs.size();
    }
    std::size_t InputIndex(int pin) const {
        for (std::size_t i = 0; i < Inputs.size(); ++i)
            if (Inputs[i]->Pin == pin)
                return i;
        return Inputs.size();
    }

    static std::string Wire(int output, int input) {
        return "pin " + std::to_string(output) + " -> " + std::to_string(input);
    }

    bool CheckLines() {
        // The lists hold pointers into the pin table, not copies. Their order is fixed here and
        // gives Seen its indexes.
        for (const TLptPin& pin : LPT_PINS)
            (pin.Direction == LPT_PIN_OUT ? Outputs : Inputs).push_back(&pin);
        // All patterns are measured before any is judged, because CheckWire looks at every
        // output's patterns for a single wire.
        Seen.assign(Outputs.size(), {std::vector<bool>(Inputs.size()), std::vector<bool>(Inputs.size())});
        for (std::size_t o = 0; o < Outputs.size(); ++o)
            for (int level = 0; level < 2; ++level) {
                // Seen is only partly filled when this returns, and no verdict has been drawn from
                // it yet.
                if (Interrupted())
                    return false;
                Drive(o, level != 0);
                const std::uint8_t status = Read(Port, LPT_STATE);
                for (std::size_t i = 0; i < Inputs.size(); ++i)
                    Seen[o][level][i] = LptPinHigh(Inputs[i], status) != 0;
            }

        // Which inputs follow which outputs, whatever plug is on.
        std::vector<std::pair<int, int>> follows;
        for (std::size_t o = 0; o < Outputs.size(); ++o)
            for (std::size_t i = 0; i < Inputs.size(); ++i)
                if (Follows(o, i))
                    follows.emplace_back(Outputs[o]->Pin, Inputs[i]->Pin);
        const auto wired = [](const TLptPlug& plug, std::pair<int, int> w) {
            for (const TLptWire& wire : plug.Wires)
                if (wire.Output == w.first && wire.Input == w.second)
                    return true;
            return false;
        };

        const TLptPlug* plug = nullptr;
        if (C.Plug == TCtlPlug::Auto) {
            // Without a plug, auto leaves it at info and the exit code unharmed. A plug named on
            // the command line gets no such exit: each of its wires is then judged, and an open
            // one fails.
            if (follows.empty()) {
                Info("plug", "no input follows any output: no plug on the port, its lines not checked");
                return true;
            }
            std::size_t best = 0;
            bool tie = false;
            for (const TLptPlug& candidate : LPT_PLUGS) {
                // A plug fits when it wires every pair that was seen. A wire of it that was not
                // followed does not rule it out: CheckWire reports that one, so a plug with one
                // open wire is still recognised.
                const auto fits = std::all_of(follows.begin(), follows.end(),
                                              [&](std::pair<int, int> w) { return wired(candidate, w); });
                if (!fits)
                    continue;
                const std::size_t n = follows.size();
                if (plug == nullptr || n > best) {
                    plug = &candidate;
                    best = n;
                    tie = false;
                } else if (n == best) {
                    // A second plug that fits wires the same pairs, so n equals best and the
                    // choice stays open.
                    tie = true;
                }
            }
            std::string list;
            for (const auto& w : follows)
                list += (list.empty() ? "" : ", ") + Wire(w.first, w.second);
            if (plug == nullptr) {
                Fail("plug", "inputs follow outputs as no known plug wires them (" + list +
                                 "): a broken plug, or another wiring");
                return true;
            }
            if (tie) {
                Fail("plug", "only " + list +
                                 " follow, which more than one plug wires: which plug is on is not told");
                return true;
            }
            Info("plug", std::string("the ") + plug->Name + " plug (" + list + " follow)");
        } else {
            // Relies on LPT_PLUGS having the data plug first and the control plug second. Only
            // those two kinds come here: None has returned in Steps, and Auto is handled above.
            plug = &LPT_PLUGS[C.Plug == TCtlPlug::Data ? 0 : 1];
            std::string extra;
            for (const auto& w : follows)
                if (!wired(*plug, w))
                    extra += (extra.empty() ? "" : ", ") + Wire(w.first, w.second);
            // Does not end the step: the named plug's own wires are still judged below, which
            // shows what of it does work.
            if (!extra.empty())
                Fail("plug", extra + " follow, which the " + plug->Name +
                                 " plug does not wire: a broken plug, or another");
        }

        for (const TLptWire& wire : plug->Wires)
            CheckWire(wire);
        return true;
    }

    // One wire of the plug over every pattern: the input must show its
    // output's level whatever the others do.
    void CheckWire(const TLptWire& wire) {
        const std::size_t o = OutputIndex(wire.Output);
        const std::size_t i = InputIndex(wire.Input);
        const std::string name = Wire(wire.Output, wire.Input);
        bool highSeen = false, lowSeen = false, ownWrong = false;
        std::vector<int> also; // other outputs whose patterns the input follows
        for (std::size_t x = 0; x < Outputs.size(); ++x)
            for (int level = 0; level < 2; ++level) {
                // The level the wire's output has in this pattern. In its own patterns (x equal to
                // o) that is level itself; in another output's it is the opposite, so with x other
                // than o and level 1 the output is low and the input must read low.
                const bool expected = (x == o) == (level != 0);
                const bool seen = Seen[x][level][i];
                (seen ? highSeen : lowSeen) = true;
                if (seen == expected)
                    continue;
                // A mismatch in the output's own patterns is kept apart from one in another
                // output's, which points to that other pin. Each such pin is listed once, though
                // both its levels may mismatch.
                if (x == o)
                    ownWrong = true;
                else if (std::find(also.begin(), also.end(), Outputs[x]->Pin) == also.end())
                    also.push_back(Outputs[x]->Pin);
            }
        const std::string in = "pin " + std::to_string(wire.Input);
        const std::string out = "pin " + std::to_string(wire.Output);
        // Tested first, because a stuck input also mismatches in many patterns and would otherwise
        // be told as shorted to a whole row of pins.
        if (!highSeen || !lowSeen) {
            Fail(name, in + " stays " + (highSeen ? "high" : "low") + " whatever " + out +
                           " does: a line stuck " + (highSeen ? "high" : "low") + ", or the wire open");
        } else if (!also.empty()) {
            std::string pins;
            for (int p : also)
                pins += (pins.empty() ? "pin " : " and pin ") + std::to_string(p);
            Fail(name, in + " follows " + pins + " too: " + out + " shorted to " + pins);
        } else if (ownWrong) {
            Fail(name, in + " does not follow " + out + " both ways");
        } else {
            Pass(name, in + " followed " + out + " high and low, every other output held at the other level");
        }
    }

    TCtlSession& S;
    const TCtlCommand& C;
    const std::uint8_t Port;
    std::uint8_t SavedData = 0, SavedControl = 0;
    bool DataWritten = false, ControlWritten = false;
    std::uint32_t Returned = 0;
    unsigned Passes = 0, Fails = 0, Infos = 0;
};

} // namespace

// Without --plug the command keeps TCtlPlug::None, so Steps leaves the lines alone.
void ReadCheck(const TCtlWords& w, TCtlCommand& c) {
    if (const auto& plug = w.Value(CTL_OPT_PLUG)) {
        if (*plug == "data")
            c.Plug = TCtlPlug::Data;
        else if (*plug == "control")
            c.Plug = TCtlPlug::Control;
        else if (*plug == "auto")
            c.Plug = TCtlPlug::Auto;
        else if (*plug == "none")
            c.Plug = TCtlPlug::None;
        else
            CtlUsage(CtlQuoted(*plug) + ": --plug takes data, control, auto or none");
    }
    // A switch carries an empty value, so what counts is that the option was given, not its text.
    c.OddRequests = w.Value(CTL_OPT_ODD_REQUESTS).has_value();
}

// The check object lives for this one call and holds only references to the session and the
// command, both of which outlast it.
TCtlResult ActCheck(TCtlSession& s, const TCtlCommand& c) {
    return TCheck(s, c).Run();
}

} // namespace ctl
