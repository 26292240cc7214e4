// The lines of a run, read from the bytes of its file or of standard input
// as they come: numbered, split into words as a shell would split the
// command line but without quotes, comments and blanks dropped. This reads
// outside input, so it is bounded: a line longer than CTL_MAX_LINE bytes is
// kept only as a line too long.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

inline constexpr std::size_t CTL_MAX_LINE = 4096;

struct TCtlScriptLine {
    std::size_t Number = 0; // from 1, counting every line of the input
    std::vector<std::string> Words;
    bool TooLong = false; // longer than CTL_MAX_LINE: no words kept
};

class TCtlScriptLines {
public:
    // From a console, a line that begins with Ctrl+Z ends the input, as
    // Windows' own programs take it.
    explicit TCtlScriptLines(bool console = false) : FConsole(console) {}

    // The next bytes of the input.
    void Feed(std::string_view piece);
    // The input is over: a last line without its line end counts.
    void Finish();
    // The next line with words, or too long, in order; false while there
    // is none yet.
    bool Next(TCtlScriptLine& line);
    // Every line there will be has been taken.
    bool Ended() const { return FEnded && FReady.empty(); }
    // The number of the line being read.
    std::size_t LineNumber() const { return FNumber; }

private:
    void EndLine();

    const bool FConsole;
    std::string FLine;
    bool FTooLong = false;
    std::size_t FNumber = 1;
    bool FEnded = false;
    std::deque<TCtlScriptLine> FReady;
};

// Every line of a whole text, as a file is read.
std::vector<TCtlScriptLine> CtlScriptLines(std::string_view text);

} // namespace ctl
