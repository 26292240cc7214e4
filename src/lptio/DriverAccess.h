// Who may change the driver before an administrator's next start. The driver
// is registered from the program's folder; a folder any local user can write
// (one made under a drive's root, a shared or a download folder) lets that
// user swap LPTWDMIO.SYS, which then runs in the kernel. The program keeps
// working from any folder; the diagnostic log names the accounts.
//
// The owner and the access list come in the binary layouts Windows keeps
// them in (a SID; an ACL with its entries), so the reading is the same
// natively and on Windows, and a malformed one is refused, never overrun.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lpt {

enum class TObjectKind { File, Folder };

// "S-1-5-32-544" for a SID's bytes; empty when they are no whole SID.
std::string SidText(const std::uint8_t* sid, std::size_t size);

// The accounts other than SYSTEM, Administrators and TrustedInstaller that
// may write, replace or delete the object, or change who may: its owner
// (who may always rewrite the list), and every account an entry of the list
// allows such a right on the object itself (entries only passed on to what
// the folder will hold do not count; a right an earlier entry denies the
// same account is not counted). Without a list (hasList false) everyone
// may. Each as SID text, with its well-known name where it has one,
// "(owner)" after the owner. False when the owner or the list is malformed.
// A conditional (callback) entry counts as one that applies when it allows,
// and as none when it denies: its condition may hold whenever the account
// acts, and the reading names who may.
bool OutsideWriters(const std::vector<std::uint8_t>& owner, const std::vector<std::uint8_t>& list,
                    bool hasList, TObjectKind kind, std::vector<std::string>& writers);

// A folder's owner and access list as the system hands them over.
struct TObjectSecurity {
    std::vector<std::uint8_t> Owner;
    std::vector<std::uint8_t> List;
    bool HasList = true;
};

// The accounts other than SYSTEM, Administrators and TrustedInstaller that
// can put a folder of their own where folder is, the driver's or one above
// it: move or delete it (DELETE on it, or FILE_DELETE_CHILD on its parent;
// either will do) and make the new one (FILE_ADD_SUBDIRECTORY on the
// parent). An owner, or an account that may rewrite a list or take
// ownership, may give itself any of these. Everyone, Authenticated Users,
// Users and Interactive hold for every account that logs on, so a right one
// of them has joins any account's other right. Read as OutsideWriters reads
// a list; false when an owner or a list is malformed.
bool FolderReplacers(const TObjectSecurity& folder, const TObjectSecurity& parent,
                     std::vector<std::string>& replacers);

} // namespace lpt
