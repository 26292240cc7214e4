/*
 * Input arrives in pieces of any size and leaves as numbered lines of words. Feed gathers bytes in
 * FLine up to a line feed, EndLine splits them and queues the result in FReady, and Next takes
 * from the front. Finish has to follow the last piece, or an unterminated last line is never
 * queued.
 */
#include "LptCtlScript.h"

#include <utility>

namespace ctl {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr char CTRL_Z = '\x1A';

// CR is a blank too, so a line that ends in CR LF has the words of one
// that ends in LF.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

void TCtlScriptLines::Feed(std::string_view piece) {
    for (char c : piece) {
        // Tested for every byte, since EndLine may end the input in the middle of a piece.
        if (FEnded)
            return;
        if (c == '\n') {
            EndLine();
            continue;
        }
        // Bytes past the limit are dropped, so FLine stays bounded. A CR counts: 4096 characters
        // before CR LF are too long.
        if (FLine.size() < CTL_MAX_LINE)
            FLine += c;
        else
            FTooLong = true;
    }
}

void TCtlScriptLines::Finish() {
    if (FEnded)
        return;
    if (!FLine.empty() || FTooLong)
        EndLine();
    FEnded = true;
}

bool TCtlScriptLines::Next(TCtlScriptLine& line) {
    if (FReady.empty())
        return false;
    line = std::move(FReady.front());
    FReady.pop_front();
    return true;
}

void TCtlScriptLines::EndLine() {
    TCtlScriptLine line;
    line.Number = FNumber++;
    line.TooLong = FTooLong;
    // A view into FLine, so the words must be copied out before FLine is cleared.
    std::string_view text = FLine;
    if (line.Number == 1 && text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
        text.remove_prefix(BYTE_ORDER_MARK.size());
    if (FConsole && !text.empty() && text.front() == CTRL_Z) {
        FEnded = true;
    } else if (!line.TooLong) {
        std::size_t i = 0;
        for (;;) {
            while (i < text.size() && IsBlank(text[i]))
                ++i;
            // A word that begins with # begins a comment to the line's end.
            if (i == text.size() || text[i] == '#')
                break;
            const std::size_t begin = i;
            while (i < text.size() && !IsBlank(text[i]))
                ++i;
            line.Words.emplace_back(text.substr(begin, i - begin));
        }
    }
    FLine.clear();
    FTooLong = false;
    if (!FEnded && (line.TooLong || !line.Words.empty()))
        FReady.push_back(std::move(line));
}

std::vector<TCtlScriptLine> CtlScriptLines(std::string_view text) {
    TCtlScriptLines reader;
    reader.Feed(text);
    reader.Finish();
    std::vector<TCtlScriptLine> lines;
    for (TCtlScriptLine line; reader.Next(line);)
        lines.push_back(std::move(line));
    return lines;
}

} // namespace ctl
