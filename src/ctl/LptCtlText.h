// Text as lptctl hands it on: its messages in UTF-8 (its own words are
// ASCII; the system's texts and the words of a run's lines may be more),
// one line each, and JSON strings that any reader takes.
#pragma once

#include <string>
#include <string_view>

namespace ctl {

// The text as one line: line ends and tabs become blanks, other control
// characters question marks, so a status line stays one line whatever a
// run's line or the system's text held.
std::string CtlOneLine(std::string_view text);

// The text as a JSON string, quotes included: valid UTF-8 stays as it is,
// every byte that is not is U+FFFD.
std::string CtlJsonString(std::string_view text);

} // namespace ctl
