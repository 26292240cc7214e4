// The words lptctl's commands share, read the one way the command line
// reads them: each throws TCtlUsageError with a message that quotes the
// word it cannot take.
#pragma once

#include <cstdint>
#include <string>

#include "LptCtl.h"
#include "Pins.h"

namespace ctl {

[[noreturn]] void CtlUsage(const std::string& message);
// The word in double quotes, as every message shows it.
std::string CtlQuoted(const std::string& word);

// An output pin by its DB-25 number.
int CtlOutputPin(const std::string& word);
// high or low.
bool CtlLevel(const std::string& word);
// A status input by its DB-25 number; null for any other.
const lpt::TPinInfo* CtlStatusPin(int pin);
// --for's seconds, with up to three decimals, in milliseconds: at least
// one, and at most what 32 bits hold.
std::uint32_t CtlForMs(const std::string& word);
// Milliseconds, 0 to CTL_MAX_MS.
std::uint32_t CtlMs(const std::string& word);
// Milliseconds as seconds, as --for took them: "2", "0.5", "1.25".
std::string CtlSecondsWord(std::uint32_t ms);

} // namespace ctl
