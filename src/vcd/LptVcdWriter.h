// A Value Change Dump written as it goes: what the pins of a parallel port
// did, at their electrical levels, for waveform viewers (GTKWave, PulseView,
// sigrok). lptsim vcd writes the simulator's log with it, lptctl a capture of
// a real port; both name the wires alike, so one viewer's save file reads
// either.
//
// The writer keeps no history: each call appends its lines to Text(), which
// the caller takes away as often as it likes (TakeText), so a capture of days
// holds no more than a sample's lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lptvcd {

// Register offsets from a port's base.
inline constexpr int VCD_DATA = 0;
inline constexpr int VCD_STATUS = 1;
inline constexpr int VCD_CONTROL = 2;
inline constexpr int VCD_REGISTERS = 3;

// A connector pin and the register bit it shows. HighWhenSet is false where
// the port inverts the line: the pin is at +5 V while the bit is clear.
struct TVcdPin {
    int Pin;
    int Register;
    std::uint8_t Mask;
    bool HighWhenSet;
};

// The seventeen pins that carry a register bit, in pin order: the twelve
// outputs and the five status inputs.
extern const std::array<TVcdPin, 17> VCD_PINS;

// A register's value, or none known yet.
inline constexpr int VCD_UNKNOWN = -1;

// A pin's level in a register's value: '0', '1', or 'x' for an unknown one.
char VcdLevelOf(const TVcdPin& pin, int value);

// The scope of a port at its I/O base: "lpt378".
std::string VcdScopeName(unsigned base);

class TVcdWriter {
public:
    // ---- the header, in this order ----
    void Version(const std::string& text);
    // A comment of the header; none may follow the definitions, since sigrok
    // stops reading at a comment among the changes.
    void Comment(const std::string& text);
    // "$timescale 1 us $end": every time is in microseconds.
    void TimescaleMicroseconds();
    void Scope(const std::string& name);
    // A port's seventeen pin wires, "pin1" to "pin17", codes from `first` on
    // (one printable character each).
    void PinWires(char first);
    void Wire(char code, const std::string& name);
    // A wire of text: GTKWave shows its value, sigrok skips it and reads on.
    void StringWire(char code, const std::string& name);
    void UpScope();
    // Ends the definitions and opens the values at time 0.
    void EndDefinitions();
    // One wire's value at time 0.
    void Initial(char code, char level);
    // The pins of a port at time 0 from its registers.
    void InitialPins(char first, const std::array<int, VCD_REGISTERS>& registers);
    void EndInitial();

    // ---- the changes, at times that never fall ----
    // A change at `time`; its time line is written when it moves on. An
    // earlier time than the last written one counts as that one.
    void Change(std::uint64_t time, char code, char level);
    void ChangeText(std::uint64_t time, char code, const std::string& text);
    // A time line alone, even with no change at it: where the dump ends, so
    // that a viewer draws the last levels up to there.
    void Mark(std::uint64_t time);
    std::uint64_t LastTime() const { return FWritten; }

    const std::string& Text() const { return FText; }
    std::string TakeText();

private:
    void At(std::uint64_t time);

    std::string FText;
    std::uint64_t FWritten = 0;
};

// A port's seventeen pins as wires: the levels they last showed, so that
// only a pin that changes is written.
class TVcdPins {
public:
    TVcdPins(TVcdWriter& writer, char first) : FWriter(writer), FFirst(first) {}

    char Code(std::size_t pin) const { return static_cast<char>(FFirst + pin); }
    // The levels at time 0.
    void Initial(const std::array<int, VCD_REGISTERS>& registers);
    // A register's value at `time`: its pins that change.
    void Show(std::uint64_t time, int reg, int value);
    // Every pin's level: changes at `time`.
    void ShowAll(std::uint64_t time, const std::array<int, VCD_REGISTERS>& registers);

private:
    TVcdWriter& FWriter;
    const char FFirst;
    std::array<char, VCD_PINS.size()> FLevel{};
};

} // namespace lptvcd
