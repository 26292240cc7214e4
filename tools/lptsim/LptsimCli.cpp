/*
 * Turns the words of a command line into one filled TSimCommand, and works out driver paths as
 * plain text. ParseCommandLine picks the command by its first word, checks the number of arguments
 * and passes longer syntaxes to helpers that fill the same object. Numbers go through ParseNumber,
 * which gets the largest value the caller accepts. Bad input leaves as a thrown TUsageError, so a
 * caller never receives a half-filled command. FullDriverPath and DriverImageFile share no state
 * with the parser.
 */
#include "LptsimCli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace lpt {

// Every character after the one prefix must be a digit of its base: strtoull
// alone would wrap a sign into a huge value, skip blanks, and read a second
// prefix (0x0x10, $0x10) as if it were the only one.
unsigned long long ParseNumber(const std::string& text, unsigned long long limit) {
    // "0x378" and "$378" both give 888, while "378" is decimal. A leading zero does not mean
    // octal: "010" is 10.
    std::string s = text;
    int base = 10;
    if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
        s = s.substr(2);
        base = 16;
    } else if (s.rfind("$", 0) == 0) {
        s = s.substr(1);
        base = 16;
    }
    const auto digit = [base](char c) {
        const auto u = static_cast<unsigned char>(c);
        return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    };
    // The test for empty is needed because all_of accepts an empty range, which is what a bare
    // "0x" or "$" leaves.
    if (s.empty() || !std::all_of(s.begin(), s.end(), digit))
        throw TUsageError{"not a number: " + text +
                          " (decimal digits, or hexadecimal ones after one 0x or $)"};
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success. With a limit of ~0ull only
    // ERANGE tells an overflow from the largest valid value, as both return the same number.
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, base);
    if (*end != '\0' || errno == ERANGE || v > limit)
        throw TUsageError{"not a number in range: " + text};
    return v;
}

namespace {

// The mask and --save may come in either order. HasMask keeps a bare "ports" apart from "ports 0",
// since both leave Mask at 0.
void Ports(const std::vector<std::string>& args, TSimCommand& c) {
    const std::string* mask = nullptr;
    for (const std::string& a : args) {
        if (a == "--save")
            c.Save = true;
        else if (!mask)
            mask = &a;
        else
            throw TUsageError{"ports takes one mask"};
    }
    if (c.Save && !mask)
        throw TUsageError{"ports --save needs a mask"};
    c.HasMask = mask != nullptr;
    c.Mask = mask ? static_cast<unsigned>(ParseNumber(*mask, LPTSIM_PORTS_ALL)) : 0;
}

// A null error selects the default. A word such as 5 is converted from a Win32 code, while
// 0xC0000001 is above 0xFFFF and is stored bit for bit, which makes it a negative int.
int FailureStatus(const std::string* error) {
    const unsigned long long e = error ? ParseNumber(*error, 0xFFFFFFFFul) : LPTSIM_DEFAULT_FAILURE_ERROR;
    // Error 0 would reach the caller as GetLastError() == 0: a failed call
    // that looks like a success.
    if (e == 0)
        throw TUsageError{"fail: ERROR 0 is no failure"};
    // Small numbers are Win32 error codes; NTSTATUS values all have a top bit set.
    return e <= 0xFFFF ? LPTSIM_STATUS_FROM_WIN32(e) : static_cast<int>(e);
}

void Failure(const std::string& count, const std::string* error, TSimCommand& c) {
    c.Failure.Count = static_cast<unsigned>(ParseNumber(count, 0xFFFFFFFFul));
    c.Failure.Status = FailureStatus(error);
}

// fail --rate PERMILLE [ERROR [SEED]]
void FailureRate(const std::vector<std::string>& args, TSimCommand& c) {
    // args[0] is the word --rate itself, so the values start at args[1]. The caller has already
    // checked that there are two to four words.
    c.FailureRate.PerMille = static_cast<unsigned>(ParseNumber(args[1], LPTSIM_FAILURE_RATE_MAX));
    c.FailureRate.Status = FailureStatus(args.size() > 2 ? &args[2] : nullptr);
    // Without a SEED word the seed is 1, so it is the same on every such command.
    c.FailureRate.Seed = args.size() > 3 ? static_cast<unsigned>(ParseNumber(args[3], 0xFFFFFFFFul)) : 1;
}

// A --from with nothing after it falls through to the error branch. When --from is repeated, the
// last one counts.
void Log(const std::vector<std::string>& args, TSimCommand& c) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--clear")
            c.Clear = true;
        else if (args[i] == "--from" && i + 1 < args.size())
            c.From = ParseNumber(args[++i], ~0ull);
        else
            throw TUsageError{"log: unknown argument " + args[i]};
    }
}

// The first word that is not an option becomes the path, and a second one is refused because Path
// is then taken. An empty word is refused too, as it would look the same as no path given.
void Vcd(const std::vector<std::string>& args, TSimCommand& c) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--from" && i + 1 < args.size())
            c.From = ParseNumber(args[++i], ~0ull);
        else if (c.Path.empty() && !args[i].empty() && args[i].rfind("--", 0) != 0)
            c.Path = args[i];
        else
            throw TUsageError{"vcd: unknown argument " + args[i]};
    }
}

// A pin of the port that carries a register bit, 1 to 17.
unsigned char LinePin(const std::string& word, const char* what) {
    // The limit of 99 only keeps the casts below lossless; LptPinOf decides which pins are
    // accepted.
    const unsigned long long pin = ParseNumber(word, 99);
    if (LptPinOf(static_cast<int>(pin)) == nullptr)
        throw TUsageError{std::string(what) + ": pin " + word + " carries no signal (1 to 17)"};
    return static_cast<unsigned char>(pin);
}

// plug data|control|none [--stuck PIN=high|low | --short PIN,PIN]
void Plug(const std::vector<std::string>& args, TSimCommand& c) {
    if (args.empty())
        throw TUsageError{"plug takes data, control or none"};
    if (args[0] == "none") {
        c.Plug.Plug = 0;
    } else {
        bool found = false;
        for (unsigned i = 0; i < LPT_PLUG_COUNT; ++i)
            if (args[0] == LPT_PLUGS[i].Name) {
                // Plug numbers are table positions plus one, because 0 stands for none.
                c.Plug.Plug = static_cast<unsigned char>(i + 1);
                found = true;
            }
        if (!found)
            throw TUsageError{"plug: " + args[0] + " is no plug (data, control or none)"};
    }
    // Without a fault the pin and fault fields keep the defaults TSimCommand gives them.
    if (args.size() == 1)
        return;
    if (args.size() != 3)
        throw TUsageError{"plug takes one fault: --stuck PIN=high|low or --short PIN,PIN"};
    const std::string& value = args[2];
    if (args[1] == "--stuck") {
        const std::size_t equals = value.find('=');
        // A word without '=' gives an empty level and throws just below, so the substr that cuts
        // out the pin runs only with a real position.
        const std::string level = equals == std::string::npos ? "" : value.substr(equals + 1);
        if (level != "high" && level != "low")
            throw TUsageError{"plug --stuck takes PIN=high or PIN=low, not " + value};
        c.Plug.Pin = LinePin(value.substr(0, equals), "plug --stuck");
        c.Plug.Fault = level == "high" ? LPT_FAULT_STUCK_HIGH : LPT_FAULT_STUCK_LOW;
    } else if (args[1] == "--short") {
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos)
            throw TUsageError{"plug --short takes two pins, PIN,PIN, not " + value};
        c.Plug.Pin = LinePin(value.substr(0, comma), "plug --short");
        // Everything after the first comma must be one number, so "2,3,4" fails here on "3,4".
        c.Plug.Other = LinePin(value.substr(comma + 1), "plug --short");
        // The parsed numbers are compared, not the words, so "2,0x2" is caught as well.
        if (c.Plug.Pin == c.Plug.Other)
            throw TUsageError{"plug --short takes two different pins"};
        c.Plug.Fault = LPT_FAULT_SHORT;
    } else {
        throw TUsageError{"plug: unknown argument " + args[1]};
    }
}

// The position in LPTSIM_QUIRK_WORDS is itself the value stored, so reordering that table changes
// what each word selects.
void Quirk(const std::string& word, TSimCommand& c) {
    for (unsigned i = 0; i < std::size(LPTSIM_QUIRK_WORDS); ++i)
        if (word == LPTSIM_QUIRK_WORDS[i]) {
            c.Quirk = i;
            return;
        }
    throw TUsageError{"quirk: " + word +
                      " is none of write-elsewhere, read-unchanged, first-record-only, none"};
}

} // namespace

TSimCommand ParseCommandLine(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw TUsageError{"no command"};
    const std::string& command = argv[0];
    const std::vector<std::string> args(argv.begin() + 1, argv.end());
    // Branches that index args directly call this first; without it args[0] could read past the
    // end of an empty vector.
    auto want = [&](std::size_t low, std::size_t high) {
        if (args.size() < low || args.size() > high)
            throw TUsageError{"wrong number of arguments for " + command};
    };

    TSimCommand c;
    if (command == "--help" || command == "-h" || command == "help") {
        // Words after the help command are ignored, not counted.
        c.Kind = TSimCommandKind::Help;
    } else if (command == "load") {
        want(1, 2);
        c.Kind = TSimCommandKind::Load;
        c.Path = args[0];
        c.Service = args.size() > 1 ? args[1] : LPTSIM_DEFAULT_SERVICE;
    } else if (command == "unload") {
        want(0, 1);
        c.Kind = TSimCommandKind::Unload;
        c.Service = args.empty() ? LPTSIM_DEFAULT_SERVICE : args[0];
    } else if (command == "ports") {
        c.Kind = TSimCommandKind::Ports;
        Ports(args, c);
    } else if (command == "state") {
        want(0, 0);
        c.Kind = TSimCommandKind::State;
    } else if (command == "peek") {
        want(1, 1);
        c.Kind = TSimCommandKind::Peek;
        c.Address = static_cast<unsigned>(ParseNumber(args[0], 0xFFFF));
    } else if (command == "poke") {
        want(2, 2);
        c.Kind = TSimCommandKind::Poke;
        c.Address = static_cast<unsigned>(ParseNumber(args[0], 0xFFFF));
        c.Value = static_cast<unsigned>(ParseNumber(args[1], 0xFF));
    } else if (command == "status") {
        want(2, 2);
        c.Kind = TSimCommandKind::Poke;
        // The status register sits one above the port's base, so "status 0x378 V" becomes a poke
        // of 0x379. The limit of 0xFFFE keeps the sum within 16 bits.
        c.Address = static_cast<unsigned>(ParseNumber(args[0], 0xFFFE)) + 1;
        c.Value = static_cast<unsigned>(ParseNumber(args[1], 0xFF));
    } else if (command == "fail" && !args.empty() && args[0] == "--rate") {
        // This branch has to stay ahead of the plain fail below, which would try to read --rate as
        // a count and reject it.
        want(2, 4);
        c.Kind = TSimCommandKind::FailRate;
        FailureRate(args, c);
    } else if (command == "fail") {
        want(1, 2);
        c.Kind = TSimCommandKind::Fail;
        Failure(args[0], args.size() > 1 ? &args[1] : nullptr, c);
    } else if (command == "log") {
        c.Kind = TSimCommandKind::Log;
        Log(args, c);
    } else if (command == "vcd") {
        c.Kind = TSimCommandKind::Vcd;
        Vcd(args, c);
    } else if (command == "clear") {
        want(0, 0);
        c.Kind = TSimCommandKind::Clear;
    } else if (command == "reset") {
        want(0, 0);
        c.Kind = TSimCommandKind::Reset;
    } else if (command == "plug") {
        c.Kind = TSimCommandKind::Plug;
        Plug(args, c);
    } else if (command == "quirk") {
        want(1, 1);
        c.Kind = TSimCommandKind::Quirk;
        Quirk(args[0], c);
    } else {
        throw TUsageError{"unknown command " + command};
    }
    return c;
}

// False means that fullPathName returned 0, and full is then left as it was. A path that is too
// long throws instead.
bool FullDriverPath(const std::string& path, TFullPathName fullPathName, std::string& full) {
    char buffer[LPTSIM_PATH_BUFFER];
    const unsigned long length = fullPathName(path.c_str(), sizeof(buffer), buffer);
    if (length == 0)
        return false;
    // A result as long as the buffer or longer is the size the full path
    // would need, and the buffer holds nothing.
    if (length >= sizeof(buffer))
        throw TUsageError{"load: the full path of " + path + " is longer than " +
                          std::to_string(sizeof(buffer) - 1) + " characters"};
    // On success the length does not count the terminating null, so exactly the path is copied.
    full.assign(buffer, length);
    return true;
}

namespace {

// Text shorter than the prefix does not match. The casts matter because tolower is undefined for
// negative char values.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The separator is added only when lacking, so both "C:\Windows" and "C:\Windows\" work.
std::string InWindowsDirectory(const std::string& windowsDirectory, const std::string& relative) {
    std::string path = windowsDirectory;
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path + relative;
}

} // namespace

// With C:\Windows as the directory, both "\SystemRoot\System32\drivers\a.sys" and
// "System32\drivers\a.sys" give "C:\Windows\System32\drivers\a.sys". Enclosing quotes go first,
// because the prefix tests look at the very start of the text.
std::string DriverImageFile(const std::string& imagePath, const std::string& windowsDirectory) {
    std::string path = imagePath;
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    const char* const OBJECT_PREFIX = "\\??\\";
    const char* const SYSTEM_ROOT = "\\SystemRoot\\";
    if (StartsWithNoCase(path, OBJECT_PREFIX)) {
        path.erase(0, std::strlen(OBJECT_PREFIX));
        // \??\UNC\server\share is \\server\share.
        if (StartsWithNoCase(path, "UNC\\")) {
            // Erasing the three letters leaves "\server\share", and one more backslash completes
            // the network form.
            path.erase(0, 3);
            path.insert(0, 1, '\\');
        }
        return path;
    }
    if (StartsWithNoCase(path, SYSTEM_ROOT))
        return InWindowsDirectory(windowsDirectory, path.substr(std::strlen(SYSTEM_ROOT)));
    const bool drive = path.size() >= 2 && path[1] == ':';
    // Only a relative path is placed under the Windows directory. An empty path, one with a drive
    // letter, or one starting with a backslash is returned unchanged.
    if (!path.empty() && path[0] != '\\' && !drive)
        return InWindowsDirectory(windowsDirectory, path);
    return path;
}

} // namespace lpt
