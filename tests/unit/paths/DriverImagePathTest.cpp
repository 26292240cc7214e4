// A registration's image path read as the kernel reads it, in every form
// the service manager stores or is given one in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriverImagePath.h"
#include "TFakeOs.h"

namespace lpt {
namespace {

// The system's answers, counted: a form that needs neither asks nothing.
struct TCountedSystem {
    std::string Windows = "C:\\windows";
    int WindowsAsked = 0;
    int Expanded = 0;
    TImagePathSystem System() {
        return {[this] {
                    ++WindowsAsked;
                    return Windows;
                },
                [this](const std::string& text) {
                    ++Expanded;
                    std::string out = text;
                    const std::string name = "%SystemRoot%";
                    for (std::size_t at; (at = out.find(name)) != std::string::npos;)
                        out.replace(at, name.size(), "C:\\windows");
                    return out;
                }};
    }
};

TEST(DriverImagePath, EachStoredFormNamesTheFileTheKernelLoads) {
    struct TCase {
        const char* Image;
        const char* File;
        bool AsksWindows;
        bool Expands;
    } cases[] = {
        {"C:\\run\\LPTWDMIO.SYS", "C:\\run\\LPTWDMIO.SYS", false, false},
        {"\\??\\C:\\run\\LPTWDMIO.SYS", "C:\\run\\LPTWDMIO.SYS", false, false},
        {"\\??\\Z:\\home\\lpt\\LPTWDMIO.SYS", "Z:\\home\\lpt\\LPTWDMIO.SYS", false, false},
        {"\\??\\UNC\\server\\share\\x.sys", "\\\\server\\share\\x.sys", false, false},
        {"\\\\?\\C:\\run\\LPTWDMIO.SYS", "C:\\run\\LPTWDMIO.SYS", false, false},
        {"\\\\?\\UNC\\server\\share\\x.sys", "\\\\server\\share\\x.sys", false, false},
        {"\\DosDevices\\C:\\run\\x.sys", "C:\\run\\x.sys", false, false},
        {"\\GLOBAL??\\C:\\run\\x.sys", "C:\\run\\x.sys", false, false},
        {"\\SystemRoot\\System32\\drivers\\lptsim.sys", "C:\\windows\\System32\\drivers\\lptsim.sys", true,
         false},
        {"\\systemroot\\lptsim.sys", "C:\\windows\\lptsim.sys", true, false},
        {"System32\\DRIVERS\\lptsim.sys", "C:\\windows\\System32\\DRIVERS\\lptsim.sys", true, false},
        {"lptsim.sys", "C:\\windows\\lptsim.sys", true, false},
        {"%SystemRoot%\\System32\\drivers\\x.sys", "C:\\windows\\System32\\drivers\\x.sys", false, true},
        {"\"C:\\Program Files\\lpttest\\LPTWDMIO.SYS\"", "C:\\Program Files\\lpttest\\LPTWDMIO.SYS", false,
         false},
        {"\\\\server\\share\\x.sys", "\\\\server\\share\\x.sys", false, false},
        // A kernel device path has no Win32 name to give.
        {"\\Device\\HarddiskVolume2\\x.sys", "\\Device\\HarddiskVolume2\\x.sys", false, false},
        // Cyrillic (UTF-8 here, any ANSI bytes there) passes through untouched.
        {"\\??\\C:\\Тест\\LPTWDMIO.SYS", "C:\\Тест\\LPTWDMIO.SYS", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Image);
        for (const char* windows : {"C:\\windows", "C:\\windows\\"}) {
            TCountedSystem system;
            system.Windows = windows;
            EXPECT_EQ(DriverImageFile(c.Image, system.System()), c.File);
            EXPECT_EQ(system.WindowsAsked > 0, c.AsksWindows);
            EXPECT_EQ(system.Expanded > 0, c.Expands);
        }
    }
    TCountedSystem root;
    root.Windows = "C:\\";
    EXPECT_EQ(DriverImageFile("\\SystemRoot\\x.sys", root.System()), "C:\\x.sys");
    // Without the system's answers the path is read as far as it goes.
    EXPECT_EQ(DriverImageFile("\\??\\C:\\x.sys", {}), "C:\\x.sys");
    EXPECT_EQ(DriverImageFile("x.sys", {}), "x.sys");
}

// What the manager was given comes back, from the form it stores, as the
// file it was given: the fake seam stores paths as Windows does.
TEST(DriverImagePath, TheFormWindowsStoresReadsBackAsTheFileGiven) {
    struct TCase {
        const char* Given;
        const char* Stored;
        const char* File;
    } cases[] = {
        {"C:\\Program Files\\lpttest\\LPTWDMIO.SYS", "\\??\\C:\\Program Files\\lpttest\\LPTWDMIO.SYS",
         "C:\\Program Files\\lpttest\\LPTWDMIO.SYS"},
        {"%SystemRoot%\\System32\\drivers\\x.sys", "System32\\drivers\\x.sys",
         "C:\\windows\\System32\\drivers\\x.sys"},
        {"%systemroot%\\x.sys", "x.sys", "C:\\windows\\x.sys"},
        {"\\SystemRoot\\x.sys", "\\SystemRoot\\x.sys", "C:\\windows\\x.sys"},
        {"System32\\drivers\\x.sys", "System32\\drivers\\x.sys", "C:\\windows\\System32\\drivers\\x.sys"},
        {"\\??\\C:\\x.sys", "\\??\\C:\\x.sys", "C:\\x.sys"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Given);
        EXPECT_EQ(WindowsStoredDriverPath(c.Given), c.Stored);
        TCountedSystem system;
        EXPECT_EQ(DriverImageFile(c.Stored, system.System()), c.File);
    }
}

} // namespace
} // namespace lpt
