// Owners and access lists in the binary layouts Windows keeps them in, built
// from readable text, for the tests of who may change the driver.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace lpt {

// "S-1-5-32-544" as a SID's bytes.
inline std::vector<std::uint8_t> SidBytes(const std::string& text) {
    std::vector<std::uint64_t> parts;
    std::istringstream in(text.substr(2)); // past "S-"
    for (std::string part; std::getline(in, part, '-');)
        parts.push_back(std::stoull(part));
    std::vector<std::uint8_t> sid = {static_cast<std::uint8_t>(parts[0]),
                                     static_cast<std::uint8_t>(parts.size() - 2)};
    for (int shift = 40; shift >= 0; shift -= 8)
        sid.push_back(static_cast<std::uint8_t>(parts[1] >> shift));
    for (std::size_t i = 2; i < parts.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            sid.push_back(static_cast<std::uint8_t>(parts[i] >> shift));
    return sid;
}

struct TAceText {
    std::uint8_t Type; // 0 allowed, 1 denied
    std::uint8_t Flags;
    std::uint32_t Mask;
    std::string Sid;
};

inline void PutLittle(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An access list of these entries, in this order.
inline std::vector<std::uint8_t> AclBytes(const std::vector<TAceText>& entries) {
    std::vector<std::uint8_t> acl(8, 0);
    acl[0] = 2;
    for (const TAceText& entry : entries) {
        const std::vector<std::uint8_t> sid = SidBytes(entry.Sid);
        const std::size_t at = acl.size();
        acl.resize(at + 8 + sid.size());
        acl[at] = entry.Type;
        acl[at + 1] = entry.Flags;
        PutLittle(acl, at + 2, static_cast<std::uint32_t>(8 + sid.size()), 2);
        PutLittle(acl, at + 4, entry.Mask, 4);
        std::copy(sid.begin(), sid.end(), acl.begin() + static_cast<std::ptrdiff_t>(at + 8));
    }
    PutLittle(acl, 2, static_cast<std::uint32_t>(acl.size()), 2);
    PutLittle(acl, 4, static_cast<std::uint32_t>(entries.size()), 2);
    return acl;
}

inline constexpr std::uint32_t FULL_CONTROL = 0x1F01FF;
inline constexpr std::uint32_t READ_EXECUTE = 0x1200A9;
inline constexpr std::uint32_t MODIFY = 0x1301BF;

} // namespace lpt
