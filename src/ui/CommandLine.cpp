/*
 * Splits a command line into words, picks the log file out of them, and builds the message for a
 * log that cannot be opened. ParseCommandLine has SplitCommandLine resolve the quoting first and
 * then walks the finished words with IsLogSwitch, so a quoted switch counts like a bare one. The
 * functions share no state.
 */
#include "CommandLine.h"

#include "Cp1251.h"
#include "TDiagLog.h"

namespace ui {

namespace {

bool IsLogSwitch(const std::string& word) {
    std::string name;
    // The two-dash prefix is tested first: taken as a single dash, "--log" would leave "-log" and
    // not match.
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
                    // Three backslashes and a quote add one backslash and a literal quote. With
                    // two, one backslash is added and the quote stays at i, so the next round
                    // opens or closes quoting with it.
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
        // A bare pair of quotes arrives here as an empty word and is kept.
        words.push_back(std::move(word));
    }
}

TCommandLine ParseCommandLine(std::string_view text) {
    TCommandLine line;
    std::vector<std::string> words;
    // The second split starts over, since SplitCommandLine clears the words the first one left.
    if (!SplitCommandLine(text, words))
        SplitCommandLine(std::string(text) + '"', words);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool hasFile = i + 1 < words.size() && !words[i + 1].empty();
        // For "/log a /log b" the path is a, and both "/log" and "b" end up ignored. The word
        // after the switch is taken unexamined, even if it looks like a switch itself.
        if (IsLogSwitch(words[i]) && line.LogPath.empty() && hasFile) {
            line.LogPath = words[++i];
            continue;
        }
        line.Ignored.push_back(words[i]);
    }
    return line;
}

std::string LogNotOpenedMessage(std::string_view path, std::uint32_t error) {
    std::string_view reason;
    switch (error) {
    case 2:
    case 3:
        reason = "нет такой папки"_cp;
        break;
    case 5:
        reason = "нет доступа"_cp;
        break;
    case 32:
    case 33:
        reason = "файл занят другой программой"_cp;
        break;
    case 123:
    case 161:
        reason = "недопустимое имя файла"_cp;
        break;
    case lpt::LOG_NOT_A_DISK_FILE:
        reason = "это не файл на диске, а устройство или канал"_cp;
        break;
    default:
        reason = "ошибка Windows"_cp;
        break;
    }
    std::string text("Не удалось открыть диагностический журнал "_cp);
    text += path;
    text += ": ";
    text += reason;
    // The number follows every reason, so codes sharing one text can still be told apart.
    text += " (код "_cp;
    text += std::to_string(error);
    text += ").\n\nПрограмма работает без журнала."_cp;
    return text;
}

} // namespace ui
