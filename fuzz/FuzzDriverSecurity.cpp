// What the log reads from outside before the driver is registered: a stored
// image path from the service manager, and owners and access lists from the
// file system. Any bytes: the path is read without a crash and keeps its
// tail; a list is read or refused, never overrun, and what it names comes
// out the same both ways round.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DriverAccess.h"
#include "DriverImagePath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const lpt::TImagePathSystem system{[] { return std::string("C:\\WINDOWS"); },
                                       [](const std::string& path) { return path; }};
    const std::string file = lpt::DriverImageFile(text, system);
    // The reading only takes off a prefix or puts the Windows folder before
    // the path: what follows is never lost.
    if (file.size() + 16 < text.size())
        std::abort();

    // The bytes split into an owner, a folder's list and its parent's list.
    if (size < 3)
        return 0;
    const std::size_t ownerSize = data[0] % 40, listSize = data[1];
    const std::uint8_t* rest = data + 2;
    std::size_t left = size - 2;
    auto take = [&](std::size_t n) {
        n = n < left ? n : left;
        std::vector<std::uint8_t> bytes(rest, rest + n);
        rest += n;
        left -= n;
        return bytes;
    };
    const std::vector<std::uint8_t> owner = take(ownerSize);
    const std::vector<std::uint8_t> list = take(listSize);
    const std::vector<std::uint8_t> parentList = take(left);
    std::vector<std::string> writers, replacers, again;
    lpt::OutsideWriters(owner, list, true, lpt::TObjectKind::Folder, writers);
    const lpt::TObjectSecurity folder{owner, list, true}, parent{owner, parentList, (data[2] & 1) != 0};
    const bool read = lpt::FolderReplacers(folder, parent, replacers);
    if (read != lpt::FolderReplacers(folder, parent, again) || replacers != again)
        std::abort();
    return 0;
}
