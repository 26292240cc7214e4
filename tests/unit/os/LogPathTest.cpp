// Which full paths the diagnostic log refuses before opening anything: the
// paths of devices, in every spelling Windows gives them, and none of a
// file's.
#include <gtest/gtest.h>

#include "LogPath.h"

namespace lpt {
namespace {

// Runs LogPathNamesADevice over a table of full paths, each with the answer it must give and the
// reason for it. The rows that must pass as files come first, then those that must be refused as
// devices. One test walks the table and hands over nothing but the path, so a new spelling needs
// only a new row.
struct TPathCase {
    // Already made full: the row for a bare run.log holds Z:\work\run.log, the path that results.
    const char* FullPath;
    bool Refused;
    const char* What;
};

const TPathCase CASES[] = {
    {"C:\\x\\run.log", false, "a file"},
    {"Z:\\work\\run.log", false, "run.log, made full in the current folder"},
    {"\\\\server\\share\\run.log", false, "a file on a share"},
    {"C:\\x\\run.log:notes", false, "a stream of a file"},
    {"\\\\?\\C:\\long\\path\\x.log", false, "a long path on a drive"},
    {"\\\\?\\unc\\server\\share\\x.log", false, "a long path on a share"},
    {"\\\\?\\C:\\x\\lpt1.log", false, "a long path reaches the file system unparsed: a file named lpt1.log"},
    {"C:\\x\\lpt1x.log", false, "no device's name"},
    {"C:\\x\\console.log", false, "no device's name"},
    {"C:\\x\\com10.log", false, "COM1 to COM9 only"},
    {"C:\\x\\LPT0", false, "LPT1 to LPT9 only"},
    {"C:\\nul\\run.log", false, "a device's name as a folder: the file's own name decides"},

    {"\\\\.\\LPT1", true, "LPT1 or C:\\x\\lpt1.log, made full before Windows 11"},
    {"C:\\x\\lpt1.log", true, "a device's name with an extension, in any folder"},
    {"C:\\x\\Lpt9", true, "any case"},
    {"C:\\x\\com1.txt", true, "COM1"},
    {"C:\\x\\NUL", true, "NUL"},
    {"C:\\x\\nul.", true, "a trailing dot"},
    {"C:\\x\\nul . .", true, "trailing blanks and dots"},
    {"C:\\x\\lpt1 .log", true, "blanks before the extension"},
    {"C:\\x\\lpt1:", true, "a trailing colon"},
    {"C:\\x\\con.log", true, "CON"},
    {"C:\\x\\prn.txt", true, "PRN"},
    {"C:\\x\\aux", true, "AUX"},
    {"C:\\x\\CONIN$", true, "CONIN$"},
    {"C:\\x\\conout$.log", true, "CONOUT$"},
    {"\\\\server\\share\\lpt1.log", true, "a device's name on a share"},
    {"\\\\.\\PhysicalDrive0", true, "a raw disk"},
    {"\\\\.\\C:", true, "a raw volume"},
    {"\\\\.\\pipe\\lpttest", true, "a pipe"},
    {"//./PhysicalDrive0", true, "the device namespace with forward slashes"},
    {"\\\\.", true, "the device namespace itself"},
    {"\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition0", true, "the object manager's root"},
    {"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}", true, "a volume by its name"},
    {"\\\\?\\C:", true, "a drive's volume, no path on it"},
    {"\\??\\C:\\x.log", true, "the NT namespace"},
};

TEST(LogPath, TheLogRefusesTheFullPathOfADeviceAndNoFilesPath) {
    for (const TPathCase& c : CASES) {
        // All rows share one EXPECT_EQ, so the trace is what tells which path failed. The
        // std::string is needed because two character pointers cannot be added.
        SCOPED_TRACE(std::string(c.FullPath) + ": " + c.What);
        EXPECT_EQ(LogPathNamesADevice(c.FullPath), c.Refused);
    }
}

} // namespace
} // namespace lpt
