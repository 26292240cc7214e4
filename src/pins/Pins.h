// Pin control: the pin table, the current port, reading and inverting pins,
// the delay table, and the cycle and sweep workers. Portable: no window code.
// The main window forwards its operations here and does the painting itself.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "lptio/LPTIO.h"

namespace lpt {

inline constexpr int PIN_COUNT = 12;

struct TPinInfo {
    int Pin;               // connector pin number
    std::uint8_t Register; // LPT_DATA or LPT_CONTROL
    std::uint8_t Mask;     // exactly one bit
    bool HighWhenSet;      // +5 V while the bit is set (false: while it is clear)
};

// Pin order 1..9, 14, 16, 17: the order of every per-pin table.
extern const std::array<TPinInfo, PIN_COUNT> PIN_TABLE;

// Index of a pin in pin order, or -1 for a number that is not an output pin.
int PinIndex(int pin);

// The port a selector text names: exact, case-sensitive, no trimming.
std::uint8_t PortOfText(std::string_view text);

// Entries of StopFlags: 0..11 the cycles in pin order, then the sweeps.
inline constexpr int STOP_LEFT_TO_RIGHT = 12;
inline constexpr int STOP_RIGHT_TO_LEFT = 13;
inline constexpr int STOP_ENTRIES = 14;

enum class TSweepDirection { LeftToRight, RightToLeft };

// Pins in the order one pass of a sweep steps them.
const std::array<int, PIN_COUNT>& SweepOrder(TSweepDirection direction);

} // namespace lpt
