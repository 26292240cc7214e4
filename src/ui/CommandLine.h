// The program's command line: one optional switch, the diagnostic log.
//   lpttest.exe /log C:\path\lpttest.log      (-log and --log alike)
// Portable, so the parsing is tested natively; Project1 hands it the text
// after the program's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct TCommandLine {
    // The file the diagnostic log is appended to; empty for no log.
    std::string LogPath;
    // Empty for a command line understood; otherwise what is wrong with it,
    // for a message box, and LogPath is empty.
    std::string Error;
};

// Words as Windows programs split them: blanks and tabs separate, double
// quotes group, backslashes are literal except before a double quote (2n
// backslashes and a quote give n backslashes, 2n+1 give n and a literal
// quote). False for an unterminated quote.
bool SplitCommandLine(std::string_view text, std::vector<std::string>& words);

TCommandLine ParseCommandLine(std::string_view text);

// The message box's text for a command line that was not understood.
std::string CommandLineMessage(const TCommandLine& line);

} // namespace ui
