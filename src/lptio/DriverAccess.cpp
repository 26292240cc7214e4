// Reading an owner and an access list for the driver's log line; see
// DriverAccess.h.
#include "DriverAccess.h"

#include <algorithm>
#include <map>

namespace lpt {

namespace {

// Access rights that change what the object holds or who may change it.
constexpr std::uint32_t WRITE_DATA = 0x2;         // a file's data; a folder's new file
constexpr std::uint32_t APPEND_DATA = 0x4;        // a file's end; a folder's new subfolder
constexpr std::uint32_t DELETE_CHILD = 0x40;      // a folder's entries, whatever their own list says
constexpr std::uint32_t DELETE_RIGHT = 0x10000;   // the object itself, to put another in its place
constexpr std::uint32_t WRITE_DAC = 0x40000;      // its access list
constexpr std::uint32_t WRITE_OWNER = 0x80000;    // its owner, who may then rewrite the list
constexpr std::uint32_t GENERIC_ALL = 0x10000000; // every right
constexpr std::uint32_t GENERIC_WRITE = 0x40000000;

constexpr std::uint8_t ACCESS_ALLOWED = 0;
constexpr std::uint8_t ACCESS_DENIED = 1;
constexpr std::uint8_t ACCESS_ALLOWED_CALLBACK = 9;
constexpr std::uint8_t ACCESS_DENIED_CALLBACK = 10;
constexpr std::uint8_t INHERIT_ONLY = 0x08;

constexpr const char* SYSTEM_SID = "S-1-5-18";
constexpr const char* ADMINISTRATORS_SID = "S-1-5-32-544";
constexpr const char* TRUSTED_INSTALLER_SID =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Stand-ins no account ever holds: CREATOR OWNER and CREATOR GROUP become
// real accounts only on what a folder passes them on to, and OWNER RIGHTS
// is the owner, named on its own.
bool IsStandIn(const std::string& sid) {
    return sid == "S-1-3-0" || sid == "S-1-3-1" || sid == "S-1-3-4";
}

bool IsTrusted(const std::string& sid) {
    return sid == SYSTEM_SID || sid == ADMINISTRATORS_SID || sid == TRUSTED_INSTALLER_SID;
}

std::string Named(const std::string& sid) {
    static const std::map<std::string, const char*> names = {
        {"S-1-1-0", "Everyone"},
        {"S-1-5-2", "Network"},
        {"S-1-5-4", "Interactive"},
        {"S-1-5-7", "Anonymous"},
        {"S-1-5-11", "Authenticated Users"},
        {"S-1-5-32-545", "Users"},
        {"S-1-5-32-546", "Guests"},
        {"S-1-5-32-547", "Power Users"},
    };
    const auto name = names.find(sid);
    return name == names.end() ? sid : sid + " " + name->second;
}

std::uint32_t Little(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The rights of a mask that matter for the object, generic ones spelled out.
std::uint32_t WriteRights(std::uint32_t mask, TObjectKind kind) {
    const std::uint32_t rights = WRITE_DATA | APPEND_DATA | DELETE_RIGHT | WRITE_DAC | WRITE_OWNER |
                                 (kind == TObjectKind::Folder ? DELETE_CHILD : 0);
    if (mask & GENERIC_ALL)
        mask |= rights;
    if (mask & GENERIC_WRITE)
        mask |= WRITE_DATA | APPEND_DATA;
    return mask & rights;
}

} // namespace

std::string SidText(const std::uint8_t* sid, std::size_t size) {
    if (sid == nullptr || size < 8 || sid[0] != 1 || sid[1] > 15 || size < 8u + 4u * sid[1])
        return {};
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = authority << 8 | sid[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (int i = 0; i < sid[1]; ++i)
        text += "-" + std::to_string(Little(sid + 8 + 4 * i, 4));
    return text;
}

namespace {

// Every right generic ones stand for, in a file's or a folder's terms.
std::uint32_t Spelled(std::uint32_t mask) {
    if (mask & GENERIC_ALL)
        mask |= 0x1F01FF; // FILE_ALL_ACCESS
    if (mask & GENERIC_WRITE)
        mask |= 0x120116; // FILE_GENERIC_WRITE
    return mask;
}

// An object's owner and what its list allows each account, in the order the
// accounts first appear; the first entry that names an account and a right
// decides it.
struct TRights {
    std::string Owner;
    bool HasList = true;
    std::vector<std::pair<std::string, std::uint32_t>> Allowed;

    std::uint32_t Of(const std::string& sid) const {
        if (!HasList || sid == Owner)
            return 0xFFFFFFFF;
        for (const auto& [account, rights] : Allowed)
            if (account == sid)
                return rights;
        return 0;
    }
};

bool ReadRights(const std::vector<std::uint8_t>& owner, const std::vector<std::uint8_t>& list, bool hasList,
                TRights& rights) {
    rights = {};
    rights.Owner = SidText(owner.data(), owner.size());
    rights.HasList = hasList;
    if (rights.Owner.empty())
        return false;
    if (!hasList)
        return true;
    if (list.size() < 8)
        return false;
    const std::size_t listSize = Little(&list[2], 2);
    const unsigned entries = Little(&list[4], 2);
    if (listSize < 8 || listSize > list.size())
        return false;
    std::map<std::string, std::uint32_t> denied;
    std::size_t at = 8;
    for (unsigned i = 0; i < entries; ++i) {
        if (at + 4 > listSize)
            return false;
        const std::uint8_t type = list[at];
        const std::uint8_t flags = list[at + 1];
        const std::size_t size = Little(&list[at + 2], 2);
        if (size < 4 || at + size > listSize)
            return false;
        const bool allows = type == ACCESS_ALLOWED || type == ACCESS_ALLOWED_CALLBACK;
        const bool denies = type == ACCESS_DENIED || type == ACCESS_DENIED_CALLBACK;
        if (allows || denies) {
            if (size < 8)
                return false;
            const std::string sid = SidText(&list[at + 8], size - 8);
            if (sid.empty())
                return false;
            const std::uint32_t mask = Spelled(Little(&list[at + 4], 4));
            if (flags & INHERIT_ONLY) {
                // Passed on to what the folder holds; not a right on the folder.
            } else if (type == ACCESS_DENIED) {
                denied[sid] |= mask;
            } else if (allows) {
                const std::uint32_t granted = mask & ~denied[sid] & ~denied["S-1-1-0"];
                auto known = std::find_if(rights.Allowed.begin(), rights.Allowed.end(),
                                          [&](const auto& entry) { return entry.first == sid; });
                if (known == rights.Allowed.end())
                    rights.Allowed.emplace_back(sid, granted);
                else
                    known->second |= granted;
            }
        }
        at += size;
    }
    return true;
}

// Groups every account that logs on holds.
bool HeldByEveryone(const std::string& sid) {
    return sid == "S-1-1-0" || sid == "S-1-5-11" || sid == "S-1-5-32-545" || sid == "S-1-5-4";
}

} // namespace

bool OutsideWriters(const std::vector<std::uint8_t>& owner, const std::vector<std::uint8_t>& list,
                    bool hasList, TObjectKind kind, std::vector<std::string>& writers) {
    writers.clear();
    TRights rights;
    if (!ReadRights(owner, list, hasList, rights))
        return false;
    std::vector<std::string> found;
    auto add = [&](const std::string& sid, const std::string& text) {
        if (IsTrusted(sid) || IsStandIn(sid) || std::find(found.begin(), found.end(), sid) != found.end())
            return;
        found.push_back(sid);
        writers.push_back(text);
    };
    add(rights.Owner, Named(rights.Owner) + " (owner)");
    if (!hasList) {
        add("S-1-1-0", Named("S-1-1-0") + " (no access list)");
        return true;
    }
    for (const auto& [sid, granted] : rights.Allowed)
        if (WriteRights(granted, kind) != 0)
            add(sid, Named(sid));
    return true;
}

bool FolderReplacers(const TObjectSecurity& folder, const TObjectSecurity& parent,
                     std::vector<std::string>& replacers) {
    replacers.clear();
    TRights own, above;
    if (!ReadRights(folder.Owner, folder.List, folder.HasList, own) ||
        !ReadRights(parent.Owner, parent.List, parent.HasList, above))
        return false;
    constexpr std::uint32_t CONTROL = WRITE_DAC | WRITE_OWNER;
    auto removes = [&](const std::string& sid) {
        return (own.Of(sid) & (DELETE_RIGHT | CONTROL)) != 0 ||
               (above.Of(sid) & (DELETE_CHILD | CONTROL)) != 0;
    };
    auto adds = [&](const std::string& sid) { return (above.Of(sid) & (APPEND_DATA | CONTROL)) != 0; };

    std::vector<std::string> accounts = {own.Owner, above.Owner};
    if (!own.HasList || !above.HasList)
        accounts.push_back("S-1-1-0");
    for (const TRights* rights : {&own, &above})
        for (const auto& entry : rights->Allowed)
            accounts.push_back(entry.first);
    bool anyoneRemoves = false, anyoneAdds = false;
    for (const std::string& sid : accounts)
        if (HeldByEveryone(sid)) {
            anyoneRemoves |= removes(sid);
            anyoneAdds |= adds(sid);
        }
    std::vector<std::string> found;
    for (const std::string& sid : accounts) {
        if (IsTrusted(sid) || IsStandIn(sid) || std::find(found.begin(), found.end(), sid) != found.end())
            continue;
        const bool remove = removes(sid), add = adds(sid);
        if ((remove || add) && (remove || anyoneRemoves) && (add || anyoneAdds)) {
            found.push_back(sid);
            replacers.push_back(Named(sid));
        }
    }
    return true;
}

} // namespace lpt
