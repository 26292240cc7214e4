#include "LptVcdWriter.h"

#include <cstdio>
#include <utility>

#include "lptpins.h"

namespace lptvcd {

static_assert(VCD_DATA == LPT_PIN_DATA && VCD_STATUS == LPT_PIN_STATUS && VCD_CONTROL == LPT_PIN_CONTROL,
              "the dump names registers as the pin table does");

namespace {

// Every pin of the port's table, in its order (pin order), inversions and
// all: the dump shows each at its electrical level.
constexpr std::array<TVcdPin, LPT_PIN_COUNT> VcdPins() {
    std::array<TVcdPin, LPT_PIN_COUNT> pins{};
    for (int i = 0; i < LPT_PIN_COUNT; ++i)
        pins[i] = {LPT_PINS[i].Pin, LPT_PINS[i].Register, LPT_PINS[i].Mask, LPT_PINS[i].Inverted == 0};
    return pins;
}

} // namespace

const std::array<TVcdPin, 17> VCD_PINS = VcdPins();

char VcdLevelOf(const TVcdPin& pin, int value) {
    if (value == VCD_UNKNOWN)
        return 'x';
    const bool set = (value & pin.Mask) != 0;
    return set == pin.HighWhenSet ? '1' : '0';
}

std::string VcdScopeName(unsigned base) {
    char name[16];
    std::snprintf(name, sizeof name, "lpt%x", base);
    return name;
}

void TVcdWriter::Version(const std::string& text) {
    FText += "$version " + text + " $end\n";
}

void TVcdWriter::Comment(const std::string& text) {
    FText += "$comment " + text + " $end\n";
}

void TVcdWriter::TimescaleMicroseconds() {
    FText += "$timescale 1 us $end\n";
}

void TVcdWriter::Scope(const std::string& name) {
    FText += "$scope module " + name + " $end\n";
}

void TVcdWriter::PinWires(char first) {
    for (std::size_t i = 0; i < VCD_PINS.size(); ++i)
        Wire(static_cast<char>(first + i), "pin" + std::to_string(VCD_PINS[i].Pin));
}

void TVcdWriter::Wire(char code, const std::string& name) {
    FText += std::string("$var wire 1 ") + code + ' ' + name + " $end\n";
}

void TVcdWriter::StringWire(char code, const std::string& name) {
    FText += std::string("$var string 1 ") + code + ' ' + name + " $end\n";
}

void TVcdWriter::UpScope() {
    FText += "$upscope $end\n";
}

void TVcdWriter::EndDefinitions() {
    FText += "$enddefinitions $end\n#0\n$dumpvars\n";
    FWritten = 0;
}

void TVcdWriter::Initial(char code, char level) {
    FText += level;
    FText += code;
    FText += '\n';
}

void TVcdWriter::InitialPins(char first, const std::array<int, VCD_REGISTERS>& registers) {
    for (std::size_t i = 0; i < VCD_PINS.size(); ++i)
        Initial(static_cast<char>(first + i), VcdLevelOf(VCD_PINS[i], registers[VCD_PINS[i].Register]));
}

void TVcdWriter::EndInitial() {
    FText += "$end\n";
}

void TVcdWriter::At(std::uint64_t time) {
    if (time <= FWritten)
        return;
    FText += '#' + std::to_string(time) + '\n';
    FWritten = time;
}

void TVcdWriter::Change(std::uint64_t time, char code, char level) {
    At(time);
    Initial(code, level);
}

void TVcdWriter::ChangeText(std::uint64_t time, char code, const std::string& text) {
    At(time);
    FText += 's' + text + ' ' + code + '\n';
}

void TVcdWriter::Mark(std::uint64_t time) {
    At(time);
}

std::string TVcdWriter::TakeText() {
    return std::exchange(FText, std::string());
}

void TVcdPins::Initial(const std::array<int, VCD_REGISTERS>& registers) {
    for (std::size_t i = 0; i < VCD_PINS.size(); ++i) {
        FLevel[i] = VcdLevelOf(VCD_PINS[i], registers[VCD_PINS[i].Register]);
        FWriter.Initial(Code(i), FLevel[i]);
    }
}

void TVcdPins::Show(std::uint64_t time, int reg, int value) {
    for (std::size_t i = 0; i < VCD_PINS.size(); ++i) {
        if (VCD_PINS[i].Register != reg)
            continue;
        const char level = VcdLevelOf(VCD_PINS[i], value);
        if (level == FLevel[i])
            continue;
        FLevel[i] = level;
        FWriter.Change(time, Code(i), level);
    }
}

void TVcdPins::ShowAll(std::uint64_t time, const std::array<int, VCD_REGISTERS>& registers) {
    for (std::size_t i = 0; i < VCD_PINS.size(); ++i) {
        const char level = VcdLevelOf(VCD_PINS[i], registers[VCD_PINS[i].Register]);
        if (level == FLevel[i])
            continue;
        FLevel[i] = level;
        FWriter.Change(time, Code(i), level);
    }
}

} // namespace lptvcd
