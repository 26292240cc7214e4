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

// UTF-16, as the system's wide functions give it, in UTF-8: a surrogate
// without its pair is U+FFFD.
std::string CtlUtf8(std::u16string_view text);

// UTF-8 in UTF-16, for the system's wide functions, from text that may
// come in pieces: a sequence cut short at the end waits in pending for the
// next piece (or, with pending null, is U+FFFD), and every byte of no
// valid sequence is U+FFFD.
std::u16string CtlUtf16(std::string_view text, std::string* pending = nullptr);

// A text of the system's (FormatMessage's, in UTF-8) as one line: its line
// ends and the blanks around them one blank, none at either end.
std::string CtlSystemText(std::string_view text);

} // namespace ctl
