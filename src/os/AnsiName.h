// The program's name for the ANSI functions. The service manager takes the
// driver's path as ANSI text, and a converted name with look-alikes or "?"
// would register some other file, or none. So the name is the long one when
// every character converts and comes back as it was, else its short (8.3)
// form when that does, else nothing. Written over the few conversions it
// asks of the system, so every code page can be tried without Windows.
#pragma once

#include <cstdint>
#include <string>

#include "TOsApi.h"

namespace lpt {

// The conversions, as WideCharToMultiByte, MultiByteToWideChar and
// GetShortPathNameW make them (a wide character is UTF-16).
class TCodePages {
public:
    virtual ~TCodePages() = default;
    // GetACP.
    virtual std::uint32_t AnsiCodePage() = 0;
    // WideCharToMultiByte into ansi, with the flags and, when usedDefault is
    // not null, its lpUsedDefaultChar. False when the call fails.
    virtual bool ToAnsi(std::uint32_t codePage, std::uint32_t flags, const std::u16string& wide,
                        std::string& ansi, bool* usedDefault) = 0;
    // MultiByteToWideChar into wide. False when the call fails.
    virtual bool FromAnsi(std::uint32_t codePage, std::uint32_t flags, const std::string& ansi,
                          std::u16string& wide) = 0;
    // GetShortPathNameW; false when it fails. Where a volume makes no short
    // names it succeeds with the long name.
    virtual bool ShortName(const std::u16string& wide, std::u16string& shortName) = 0;
};

// WideCharToMultiByte and MultiByteToWideChar flags the conversion uses.
inline constexpr std::uint32_t WC_FLAG_NO_BEST_FIT_CHARS = 0x400;
inline constexpr std::uint32_t MB_FLAG_ERR_INVALID_CHARS = 0x8;
inline constexpr std::uint32_t CODE_PAGE_UTF8 = 65001;

// wide in the ANSI code page when every character converts and comes back
// as it was.
bool ExactAnsi(TCodePages& pages, const std::u16string& wide, std::string& ansi);

// The program's name from its wide form (GetModuleFileNameW): Ansi as
// above, Unicode in UTF-8.
TExeName AnsiExeName(TCodePages& pages, const std::u16string& wide);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8Of(const std::u16string& wide);

} // namespace lpt
