// Who besides the system's own accounts may change the driver or its folder,
// read from an owner and an access list in their binary layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriverAccess.h"
#include "TSecurityBytes.h"

namespace lpt {
namespace {

constexpr std::uint8_t ALLOW = 0;
constexpr std::uint8_t DENY = 1;
constexpr std::uint8_t DENY_CALLBACK = 10; // a conditional denial
constexpr std::uint8_t ALLOW_CALLBACK = 9;
constexpr std::uint8_t INHERITED = 0x10;
constexpr std::uint8_t CONTAINER_INHERIT = 0x02;
constexpr std::uint8_t INHERIT_ONLY = 0x08;
constexpr std::uint8_t OBJECT_INHERIT = 0x01;
const char* const ADMINS = "S-1-5-32-544";
const char* const SYSTEM = "S-1-5-18";
const char* const INSTALLER = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const char* const OPERATOR = "S-1-5-21-1004336348-1177238915-682003330-1001";

using TWriters = std::vector<std::string>;

// A round trip from text to bytes and back. "S-1-5" has no sub-authority at all, while INSTALLER
// has six, two of them above 2147483647, so a signed conversion would print them as negative
// numbers.
TEST(DriverAccess, SidTextReadsEveryPart) {
    for (const char* text : {"S-1-1-0", SYSTEM, ADMINS, INSTALLER, OPERATOR, "S-1-5"}) {
        const auto sid = SidBytes(text);
        EXPECT_EQ(SidText(sid.data(), sid.size()), text);
    }
}

TEST(DriverAccess, OutsideWritersOfFilesAndFolders) {
    struct TCase {
        const char* Name;
        std::string Owner;
        std::vector<TAceText> List;
        TObjectKind Kind;
        TWriters Writers;
    } cases[] = {
        {"Program Files as Windows sets it",
         INSTALLER,
         {{ALLOW, 0, FULL_CONTROL, INSTALLER},
          {ALLOW, 0, MODIFY, SYSTEM},
          {ALLOW, 0, MODIFY, ADMINS},
          {ALLOW, 0, READ_EXECUTE, "S-1-5-32-545"},
          {ALLOW, INHERIT_ONLY | OBJECT_INHERIT, 0x10000000, "S-1-3-0"}},
         TObjectKind::Folder,
         {}},
        {"a folder under a drive's root: authenticated users add files",
         ADMINS,
         {{ALLOW, 0, FULL_CONTROL, ADMINS},
          {ALLOW, 0, 0x1200A9 | 0x4, "S-1-5-11"},
          {ALLOW, 0, 0x1200A9 | 0x2, "S-1-5-32-545"}},
         TObjectKind::Folder,
         {"S-1-5-11 Authenticated Users", "S-1-5-32-545 Users"}},
        {"the operator's own download folder",
         OPERATOR,
         {{ALLOW, 0, FULL_CONTROL, SYSTEM}, {ALLOW, 0, FULL_CONTROL, OPERATOR}},
         TObjectKind::Folder,
         {std::string(OPERATOR) + " (owner)"}},
        {"an entry only passed on to what the folder holds is no right on it",
         ADMINS,
         {{ALLOW, INHERIT_ONLY | OBJECT_INHERIT, MODIFY, "S-1-5-11"}},
         TObjectKind::Folder,
         {}},
        {"deleting entries matters in a folder only",
         ADMINS,
         {{ALLOW, 0, 0x1200A9 | 0x40, "S-1-1-0"}},
         TObjectKind::Folder,
         {"S-1-1-0 Everyone"}},
        {"the same right on a file runs it, nothing more",
         ADMINS,
         {{ALLOW, 0, 0x1200A9 | 0x40, "S-1-1-0"}},
         TObjectKind::File,
         {}},
        {"generic write and generic all count",
         ADMINS,
         {{ALLOW, 0, 0x40000000, "S-1-5-4"}, {ALLOW, 0, 0x10000000, "S-1-5-32-547"}},
         TObjectKind::File,
         {"S-1-5-4 Interactive", "S-1-5-32-547 Power Users"}},
        {"rewriting the list or taking ownership counts",
         ADMINS,
         {{ALLOW, 0, 0x40000, "S-1-5-32-545"}, {ALLOW, 0, 0x80000, "S-1-5-32-546"}},
         TObjectKind::File,
         {"S-1-5-32-545 Users", "S-1-5-32-546 Guests"}},
        {"an earlier denial takes the right away; a later one does not",
         ADMINS,
         {{DENY, 0, 0x10000000, "S-1-5-32-545"},
          {ALLOW, 0, FULL_CONTROL, "S-1-5-32-545"},
          {ALLOW, 0, FULL_CONTROL, "S-1-5-11"},
          {DENY, 0, 0x10000000, "S-1-5-11"}},
         TObjectKind::File,
         {"S-1-5-11 Authenticated Users"}},
        // Its condition may not hold when the account acts.
        {"a conditional denial takes nothing away",
         ADMINS,
         {{DENY_CALLBACK, 0, 0x10000000, "S-1-5-32-545"}, {ALLOW, 0, MODIFY, "S-1-5-32-545"}},
         TObjectKind::File,
         {"S-1-5-32-545 Users"}},
        {"a conditional grant may hold",
         ADMINS,
         {{ALLOW_CALLBACK, 0, MODIFY, "S-1-5-11"}},
         TObjectKind::File,
         {"S-1-5-11 Authenticated Users"}},
        {"everyone denied writing",
         ADMINS,
         {{DENY, 0, 0x40000000 | 0xD0000, "S-1-1-0"}, {ALLOW, 0, MODIFY, "S-1-5-11"}},
         TObjectKind::File,
         {}},
        {"an account named twice is named once",
         OPERATOR,
         {{ALLOW, 0, MODIFY, OPERATOR}, {ALLOW, 0, MODIFY, "S-1-5-11"}, {ALLOW, 0, 0x2, "S-1-5-11"}},
         TObjectKind::File,
         {std::string(OPERATOR) + " (owner)", "S-1-5-11 Authenticated Users"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWriters writers{"left over"};
        ASSERT_TRUE(OutsideWriters(SidBytes(c.Owner), AclBytes(c.List), true, c.Kind, writers));
        EXPECT_EQ(writers, c.Writers);
    }
    TWriters writers;
    ASSERT_TRUE(OutsideWriters(SidBytes(ADMINS), {}, false, TObjectKind::File, writers));
    EXPECT_EQ(writers, TWriters{"S-1-1-0 Everyone (no access list)"});
}

// Who can put a folder of their own in place of one on the driver's path.
TEST(DriverAccess, FolderReplacersNeedRemovingItAndAddingToItsParent) {
    const TObjectSecurity root{SidBytes(INSTALLER), AclBytes(DriveRootList())};
    const TObjectSecurity programFiles{SidBytes(INSTALLER), AclBytes(ProgramFilesList())};
    const TObjectSecurity tools{SidBytes(OPERATOR), AclBytes(MadeUnderRootList())};
    const TObjectSecurity locked{SidBytes(ADMINS), AclBytes({{ALLOW, 0, FULL_CONTROL, ADMINS},
                                                             {ALLOW, 0, FULL_CONTROL, SYSTEM},
                                                             {ALLOW, 0, READ_EXECUTE, "S-1-5-32-545"}})};
    auto list = [](std::vector<TAceText> entries) {
        return TObjectSecurity{SidBytes(ADMINS), AclBytes(entries)};
    };
    struct TCase {
        const char* Name;
        TObjectSecurity Folder;
        TObjectSecurity Parent;
        TWriters Replacers;
    } cases[] = {
        {"Program Files under the root, as Windows sets both", programFiles, root, {}},
        {"a folder a user made under the root",
         tools,
         root,
         {std::string(OPERATOR), "S-1-5-11 Authenticated Users"}},
        {"a folder locked to administrators inside it", locked, tools, {std::string(OPERATOR)}},
        {"a conditional denial of deleting takes nothing away",
         TObjectSecurity{SidBytes(ADMINS), AclBytes({{DENY_CALLBACK, 0, 0x10000, "S-1-5-11"},
                                                     {ALLOW, INHERITED, MODIFY, "S-1-5-11"}})},
         root,
         {"S-1-5-11 Authenticated Users"}},
        {"a plain denial does",
         TObjectSecurity{SidBytes(ADMINS),
                         AclBytes({{DENY, 0, 0x10000, "S-1-5-11"}, {ALLOW, INHERITED, MODIFY, "S-1-5-11"}})},
         root,
         {}},
        {"deleting entries of the parent and adding to it",
         locked,
         list({{ALLOW, 0, 0x40 | 0x4, "S-1-5-32-545"}}),
         {"S-1-5-32-545 Users"}},
        {"deleting entries of the parent without adding to it",
         locked,
         list({{ALLOW, 0, 0x40, "S-1-5-32-545"}}),
         {}},
        {"one account deletes, every account adds",
         list({{ALLOW, 0, 0x10000, OPERATOR}}),
         list({{ALLOW, 0, 0x4, "S-1-1-0"}}),
         {std::string(OPERATOR)}},
        {"two accounts apart, neither for everyone",
         list({{ALLOW, 0, 0x10000, OPERATOR}}),
         list({{ALLOW, 0, 0x4, "S-1-5-32-546"}}),
         {}},
        {"a parent without a list",
         locked,
         TObjectSecurity{SidBytes(ADMINS), {}, false},
         {"S-1-1-0 Everyone", "S-1-5-32-545 Users"}},
        {"rewriting the parent's list is every right on it",
         locked,
         list({{ALLOW, 0, 0x40000, "S-1-5-32-547"}}),
         {"S-1-5-32-547 Power Users"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWriters replacers{"left over"};
        ASSERT_TRUE(FolderReplacers(c.Folder, c.Parent, replacers));
        EXPECT_EQ(replacers, c.Replacers);
    }
    TWriters replacers;
    EXPECT_FALSE(FolderReplacers(TObjectSecurity{{}, AclBytes({})}, root, replacers));
    EXPECT_FALSE(FolderReplacers(locked, TObjectSecurity{SidBytes(ADMINS), {1, 2}}, replacers));
}

// Bytes that are no owner or list are refused, never read past their end.
TEST(DriverAccess, MalformedBytesAreRefused) {
    const auto admins = SidBytes(ADMINS);
    // The list takes 52 bytes: a header of 8, then an entry of 24 (8 plus a 16-byte SID) and one
    // of 20 (8 plus a 12-byte SID). The offsets below count from this layout.
    const auto list = AclBytes({{ALLOW, 0, FULL_CONTROL, ADMINS}, {ALLOW, 0, MODIFY, "S-1-5-11"}});
    // Both helpers take the bytes by value, so each case damages its own copy and the good
    // originals stay usable.
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto with = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // Each case breaks one thing and keeps the other argument valid, so the refusal can come only
    // from that damage. Offset 4 is the entry count, and 8 + 2 and 8 + 3 are the low and high byte
    // of the first entry's size. A size of zero would keep a walk on the same entry, 0xF0 reaches
    // beyond the 52 bytes, and 8 + 7 leaves 7 bytes for a SID whose fixed part alone needs 8.
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> Owner;
        std::vector<std::uint8_t> List;
    } cases[] = {
        {"no owner", {}, list},
        {"an owner cut short", cut(admins, admins.size() - 1), list},
        {"an owner of another revision", with(admins, 0, 2), list},
        {"a list shorter than its header", admins, cut(list, 7)},
        {"a list whose size runs past its bytes", admins, cut(list, list.size() - 1)},
        {"an entry count past the list", admins, with(list, 4, 3)},
        {"an entry of size zero", admins, with(with(list, 8 + 2, 0), 8 + 3, 0)},
        {"an entry past the list's end", admins, with(list, 8 + 2, 0xF0)},
        {"an entry's SID cut short", admins, with(list, 8 + 2, 8 + 7)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWriters writers;
        EXPECT_FALSE(OutsideWriters(c.Owner, c.List, true, TObjectKind::File, writers));
    }
}

} // namespace
} // namespace lpt
