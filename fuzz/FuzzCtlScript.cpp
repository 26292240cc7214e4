// The lines of an lptctl run: the input's first byte says how it comes
// (bit 7: from a console; the rest: where it is cut in two), the others are
// the file or standard input. Whole or in pieces, the same lines come out,
// numbered in order, with words that hold no blank and begin no comment;
// each line is a command or a usage error whose status line stays one line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzArgs.h"
#include "LptCtl.h"
#include "LptCtlScript.h"
#include "LptCtlText.h"

namespace {

using fuzzargs::Check;

std::vector<ctl::TCtlScriptLine> Lines(std::string_view text, bool console, std::size_t cut) {
    ctl::TCtlScriptLines reader(console);
    std::vector<ctl::TCtlScriptLine> lines;
    const auto take = [&] {
        for (ctl::TCtlScriptLine line; reader.Next(line);)
            lines.push_back(line);
    };
    reader.Feed(text.substr(0, cut));
    take();
    reader.Feed(text.substr(cut));
    reader.Finish();
    take();
    Check(reader.Ended());
    return lines;
}

bool Same(const std::vector<ctl::TCtlScriptLine>& a, const std::vector<ctl::TCtlScriptLine>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Number != b[i].Number || a[i].Words != b[i].Words || a[i].TooLong != b[i].TooLong)
            return false;
    return true;
}

void CheckOneLine(const std::string& message) {
    const std::string line = ctl::CtlOneLine(message);
    for (char c : line)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    const std::string json = ctl::CtlJsonString(line);
    Check(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    for (char c : json)
        Check(static_cast<unsigned char>(c) >= 0x20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool console = (data[0] & 0x80) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = text.empty() ? 0 : (data[0] & 0x7F) % (text.size() + 1);

    const std::vector<ctl::TCtlScriptLine> whole = Lines(text, console, text.size());
    Check(Same(whole, Lines(text, console, cut)));
    if (!console)
        Check(Same(whole, ctl::CtlScriptLines(text)));

    std::size_t lineEnds = 0;
    for (char c : text)
        lineEnds += c == '\n';
    std::size_t previous = 0;
    const ctl::TCtlCommand runs[] = {ctl::ParseCtlCommandLine({"run"}),
                                     ctl::ParseCtlCommandLine({"run", "--port", "$378"})};
    for (const ctl::TCtlScriptLine& line : whole) {
        Check(line.Number > previous && line.Number <= lineEnds + 1);
        previous = line.Number;
        Check(line.TooLong ? line.Words.empty() : !line.Words.empty());
        std::size_t length = 0;
        for (const std::string& word : line.Words) {
            Check(!word.empty() && word[0] != '#');
            Check(word.find_first_of(" \t\r\n\v\f") == std::string::npos);
            length += word.size();
        }
        Check(length <= ctl::CTL_MAX_LINE);
        for (const ctl::TCtlCommand& run : runs) {
            try {
                const ctl::TCtlCommand command = ctl::ParseCtlRunLine(line.Words, run);
                Check(command.Kind != ctl::TCtlCommandKind::Run &&
                      command.Kind != ctl::TCtlCommandKind::Help);
                Check(!command.HasPort && !command.Json && command.LogPath.empty());
            } catch (const ctl::TCtlUsageError& e) {
                Check(!e.Message.empty());
                CheckOneLine(e.Message);
            }
        }
    }
    return 0;
}
