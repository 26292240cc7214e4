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

// Folders as Windows 10 and 11 set them (icacls of a fresh install; the
// documentation gives no list): the volume's root, where authenticated users
// may add folders and what they make gets Modify for them, and Program Files.
// Entry types and flags: 0 allowed; 0x01 object, 0x02 container inherit,
// 0x08 inherit only.
inline constexpr const char* TRUSTED_INSTALLER_TEXT =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline const std::vector<TAceText>& DriveRootList() {
    static const std::vector<TAceText> list = {
        {0, 0x03, FULL_CONTROL, "S-1-5-32-544"},
        {0, 0x03, FULL_CONTROL, "S-1-5-18"},
        {0, 0x03, READ_EXECUTE, "S-1-5-32-545"},
        {0, 0x0B, 0xE0010000, "S-1-5-11"}, // generic read, write, execute and delete, passed on only
        {0, 0x00, 0x4, "S-1-5-11"},        // add a subfolder, on the root itself
    };
    return list;
}
inline const std::vector<TAceText>& ProgramFilesList() {
    static const std::vector<TAceText> list = {
        {0, 0x00, FULL_CONTROL, TRUSTED_INSTALLER_TEXT},
        {0, 0x0A, 0x10000000, TRUSTED_INSTALLER_TEXT},
        {0, 0x00, MODIFY, "S-1-5-18"},
        {0, 0x0B, 0x10000000, "S-1-5-18"},
        {0, 0x00, MODIFY, "S-1-5-32-544"},
        {0, 0x0B, 0x10000000, "S-1-5-32-544"},
        {0, 0x00, READ_EXECUTE, "S-1-5-32-545"},
        {0, 0x0B, 0xA0000000, "S-1-5-32-545"},
        {0, 0x0B, 0x10000000, "S-1-3-0"},
        {0, 0x00, READ_EXECUTE, "S-1-15-2-1"},
        {0, 0x0B, 0xA0000000, "S-1-15-2-1"},
    };
    return list;
}
// A folder made under the root by a user: the root's entries, inherited (0x10).
inline const std::vector<TAceText>& MadeUnderRootList() {
    static const std::vector<TAceText> list = {
        {0, 0x13, FULL_CONTROL, "S-1-5-32-544"}, {0, 0x13, FULL_CONTROL, "S-1-5-18"},
        {0, 0x13, READ_EXECUTE, "S-1-5-32-545"}, {0, 0x10, MODIFY, "S-1-5-11"},
        {0, 0x1B, 0xE0010000, "S-1-5-11"},
    };
    return list;
}

} // namespace lpt
