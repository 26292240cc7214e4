#include "CommandLine.h"

namespace ui {

namespace {

bool IsLogSwitch(const std::string& word) {
    std::string name;
    if (word.rfind("--", 0) == 0)
        name = word.substr(2);
    else if (word.rfind("/", 0) == 0 || word.rfind("-", 0) == 0)
        name = word.substr(1);
    else
        return false;
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name == "log";
}

} // namespace

bool SplitCommandLine(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i == text.size())
            return true;
        std::string word;
        bool quoted = false;
        while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
            if (text[i] == '\\') {
                std::size_t slashes = 0;
                while (i < text.size() && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < text.size() && text[i] == '"') {
                    word.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
            } else if (text[i] == '"') {
                // "" inside quotes is a literal quote, as the C runtime reads it.
                if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                word += text[i++];
            }
        }
        if (quoted)
            return false;
        words.push_back(std::move(word));
    }
}

TCommandLine ParseCommandLine(std::string_view text) {
    TCommandLine line;
    std::vector<std::string> words;
    if (!SplitCommandLine(text, words)) {
        line.Error = "a double quote is not closed";
        return line;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!IsLogSwitch(words[i])) {
            line.Error = "unknown argument \"" + words[i] + "\"";
            break;
        }
        if (!line.LogPath.empty()) {
            line.Error = words[i] + " given twice";
            break;
        }
        if (i + 1 == words.size() || words[i + 1].empty()) {
            line.Error = words[i] + " needs a file name";
            break;
        }
        line.LogPath = words[++i];
    }
    if (!line.Error.empty())
        line.LogPath.clear();
    return line;
}

std::string CommandLineMessage(const TCommandLine& line) {
    return "The command line was not understood: " + line.Error +
           ".\n\nUsage: lpttest.exe [/log FILE]\n  /log FILE (or -log, --log): append a diagnostic log to "
           "FILE\n\n"
           "The program starts without a diagnostic log.";
}

} // namespace ui
