// The program's command line: one optional switch, the diagnostic log.
//   lpttest.exe /log C:\path\lpttest.log      (-log and --log alike)
// Nothing on it stands in the way of a start: a shortcut or a launcher may
// pass words the program does not take, and those are ignored (and named
// in the log, when there is one). Portable, so the parsing is tested
// natively; Project1 hands it the text after the program's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct TCommandLine {
    // The file the diagnostic log is appended to; empty for no log.
    std::string LogPath;
    // The words not taken, in order: anything but the first /log and its
    // file, a /log without a file among them.
    std::vector<std::string> Ignored;
};

// Words as Windows programs split them: blanks and tabs separate, double
// quotes group, backslashes are literal except before a double quote (2n
// backslashes and a quote give n backslashes, 2n+1 give n and a literal
// quote). False for an unterminated quote.
bool SplitCommandLine(std::string_view text, std::vector<std::string>& words);

// A quote left open runs to the end of the line, as the C runtime reads it.
TCommandLine ParseCommandLine(std::string_view text);

// The box for a log the program cannot open, in the window's language
// (CP1251): the file (CP1251 too), the reason, and that the program runs
// without a log.
std::string LogNotOpenedMessage(std::string_view path, std::uint32_t error);

} // namespace ui
