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
// --for's seconds, at least one.
std::uint32_t CtlSeconds(const std::string& word);

} // namespace ctl
