// The layers point one way: ui -> pins -> lptio -> os, with the device
// protocol header below the port unit. The simulator and its tools share
// nothing with the program but that protocol and the reading of Windows'
// path forms (src/paths, which includes nothing), and only the Win32 seam, the
// Win32 backend, the program entry, the simulator and the Win32 test levels
// may see the system's headers. The per-target include folders catch most
// wrong-way includes at compile time, but only in the files a build
// compiles; this reads every source file, including those only the Windows
// builds see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace lpt {
namespace {

namespace fs = std::filesystem;

// An area of the tree (a folder, relative to the source root) and the areas
// its files may include from. An area always may include from itself.
struct TArea {
    std::string Folder;
    std::vector<std::string> MayInclude;
};

const std::vector<TArea> AREAS = {
    {"src/protocol", {}},
    {"src/paths", {}},
    {"src/vcd", {"src/protocol"}},
    {"src/os", {}},
    {"src/lptio", {"src/os", "src/protocol", "src/paths"}},
    {"src/pins", {"src/lptio", "src/os", "src/protocol"}},
    {"src/ui", {"src/pins", "src/lptio", "src/os", "src/protocol"}},
    {"src/ctl", {"src/vcd", "src/pins", "src/lptio", "src/os", "src/protocol"}},
    {"tools/lptsim", {"src/vcd", "src/protocol", "src/paths"}},
    // The tests and the benchmarks stand above everything they check.
    {"tests", {"src", "tools"}},
    {"bench", {"src", "tools", "tests"}},
    {"fuzz", {"src", "tools", "tests"}},
};

// Files that may include the system's headers.
const std::vector<std::string> WIN32_ALLOWED = {
    "src/os/TWin32", // the Win32 seam and its wait
    "src/ui/Win32Backend.cpp",
    "src/ui/Project1.cpp",
    "src/ctl/lptctl.cpp",
    "tools/lptsim/",
    "tests/win/",
    "tests/e2e/",
    "tests/imports/", // a program that needs a later Windows, for the import check
    "bench/win/",
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool Within(const std::string& path, const std::string& folder) {
    return StartsWith(path, folder + "/");
}

bool IsSource(const fs::path& path) {
    static const std::vector<std::string> kinds = {".c", ".cpp", ".h", ".hpp"};
    return std::find(kinds.begin(), kinds.end(), path.extension().string()) != kinds.end();
}

bool IsWin32Header(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::vector<std::string> named = {"commctrl.h", "commdlg.h",      "ddk/",
                                                   "mmsystem.h", "objbase.h",      "ole2.h",
                                                   "psapi.h",    "shellapi.h",     "shlobj.h",
                                                   "shlwapi.h",  "timeapi.h",      "tlhelp32.h",
                                                   "wdm.h",      "fileapi.h",      "handleapi.h",
                                                   "ioapiset.h", "libloaderapi.h", "processthreadsapi.h",
                                                   "synchapi.h", "sysinfoapi.h",   "errhandlingapi.h"};
    for (const std::string& n : named)
        if (name == n || (n.back() == '/' && StartsWith(name, n)))
            return true;
    // windows.h, winioctl.h, winsvc.h, winternl.h, winsock2.h ...; ntddk.h, ntdef.h, ntstatus.h ...
    const bool header = name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0;
    return header && name.find('/') == std::string::npos &&
           (StartsWith(name, "win") || StartsWith(name, "nt"));
}

const TArea* AreaOf(const std::string& path) {
    const TArea* best = nullptr;
    for (const TArea& area : AREAS)
        if (Within(path, area.Folder) && (best == nullptr || area.Folder.size() > best->Folder.size()))
            best = &area;
    return best;
}

struct TInclude {
    std::string Name;
    bool Angled;
    int Line;
};

// The include a line holds ('#', blanks, "include", blanks, then "..." or
// <...>), if it holds one.
bool IncludeOf(const std::string& line, std::string& name, bool& angled) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<'))
        return false;
    angled = line[i] == '<';
    const std::size_t end = line.find(angled ? '>' : '"', i + 1);
    if (end == std::string::npos)
        return false;
    name = line.substr(i + 1, end - i - 1);
    return !name.empty();
}

std::vector<TInclude> IncludesOf(const fs::path& file) {
    std::vector<TInclude> includes;
    std::ifstream in(file);
    std::string line, name;
    bool angled = false;
    for (int number = 1; std::getline(in, line); ++number)
        if (IncludeOf(line, name, angled))
            includes.push_back({name, angled, number});
    return includes;
}

// Every arrow against the layering in the tree under root, one line each
// ("src/pins/Pins.cpp:3 includes src/ui/Unit1.h").
std::vector<std::string> Violations(const fs::path& root) {
    std::vector<std::string> files;
    for (const char* top : {"src", "tools", "tests", "bench", "fuzz"}) {
        if (!fs::exists(root / top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top))
            if (entry.is_regular_file() && IsSource(entry.path()))
                files.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    // Includes are by file name within the include folders each target
    // declares, so a name leads to one file of ours.
    std::multimap<std::string, std::string> byName;
    for (const std::string& f : files)
        byName.emplace(fs::path(f).filename().string(), f);

    std::vector<std::string> found;
    for (const std::string& file : files) {
        const TArea* area = AreaOf(file);
        const std::string folder = fs::path(file).parent_path().generic_string();
        for (const TInclude& inc : IncludesOf(root / file)) {
            const std::string where = file + ":" + std::to_string(inc.Line) + " ";
            if (IsWin32Header(inc.Name)) {
                const bool allowed = std::any_of(WIN32_ALLOWED.begin(), WIN32_ALLOWED.end(),
                                                 [&](const std::string& p) { return StartsWith(file, p); });
                if (!allowed)
                    found.push_back(where + "includes the system header <" + inc.Name + ">");
                continue;
            }
            if (inc.Angled)
                continue;
            std::string target;
            const std::string beside = fs::path(folder + "/" + inc.Name).lexically_normal().generic_string();
            if (std::binary_search(files.begin(), files.end(), beside)) {
                target = beside;
            } else {
                const auto [first, last] = byName.equal_range(fs::path(inc.Name).filename().string());
                if (first == last) {
                    found.push_back(where + "includes \"" + inc.Name + "\", which is no file of ours");
                    continue;
                }
                if (std::next(first) != last) {
                    found.push_back(where + "includes \"" + inc.Name + "\", a name more than one file has");
                    continue;
                }
                target = first->second;
            }
            if (area == nullptr) {
                found.push_back(where + "lies outside every layer");
                continue;
            }
            const bool allowed = Within(target, area->Folder) ||
                                 std::any_of(area->MayInclude.begin(), area->MayInclude.end(),
                                             [&](const std::string& below) { return Within(target, below); });
            if (!allowed)
                found.push_back(where + "includes " + target);
        }
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += "  " + l + "\n";
    return text;
}

TEST(Layering, EveryIncludePointsDownAndOnlyTheSeamsSeeWin32) {
    const std::vector<std::string> found = Violations(LPT_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << Joined(found);
}

// The checker itself, on a small tree of its own: each planted include is
// found, and the allowed ones are not.
class LayeringChecker : public testing::Test {
protected:
    void SetUp() override {
        FRoot = fs::temp_directory_path() /
                ("lpt-layering-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FRoot);
        Write("src/os/TOsApi.h", "#include <cstdint>\n");
        Write("src/os/TWin32Os.cpp", "#include <windows.h>\n#include \"TOsApi.h\"\n");
        Write("src/protocol/lptproto.h", "");
        Write("src/lptio/LPTIO.h", "#include \"lptproto.h\"\n#include \"TOsApi.h\"\n");
        Write("src/pins/Pins.h", "#include \"LPTIO.h\"\n");
        Write("src/ui/Unit1.h", "#include \"Pins.h\"\n#include \"TOsApi.h\"\n");
        Write("src/ui/Project1.cpp", "#include <windows.h>\n#include \"Unit1.h\"\n");
        Write("tools/lptsim/lptsim.cpp", "#include <windows.h>\n#include \"lptproto.h\"\n");
        Write("tests/unit/PinsTest.cpp", "#include \"Unit1.h\"\n#include \"lptsim.cpp\"\n");
    }
    void TearDown() override { fs::remove_all(FRoot); }

    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((FRoot / path).parent_path());
        std::ofstream(FRoot / path) << text;
    }

    fs::path FRoot;
};

TEST_F(LayeringChecker, AcceptsATreeThatKeepsTheRules) {
    EXPECT_EQ(Joined(Violations(FRoot)), "");
}

TEST_F(LayeringChecker, FindsEachKindOfWrongInclude) {
    struct TCase {
        const char* File;
        const char* Text;
        const char* Expected;
    };
    const TCase cases[] = {
        {"src/pins/Pins.cpp", "#include \"Unit1.h\"\n", "src/pins/Pins.cpp:1 includes src/ui/Unit1.h"},
        {"src/lptio/LPTIO.cpp", "\n#include \"Pins.h\"\n", "src/lptio/LPTIO.cpp:2 includes src/pins/Pins.h"},
        {"src/os/TWin32Wait.cpp", "#include \"LPTIO.h\"\n",
         "src/os/TWin32Wait.cpp:1 includes src/lptio/LPTIO.h"},
        {"src/protocol/extra.h", "#include \"TOsApi.h\"\n",
         "src/protocol/extra.h:1 includes src/os/TOsApi.h"},
        {"tools/lptsim/lptsimdrv.c", "#include \"LPTIO.h\"\n",
         "tools/lptsim/lptsimdrv.c:1 includes src/lptio/LPTIO.h"},
        {"src/pins/Pins.cpp", "#include <windows.h>\n",
         "src/pins/Pins.cpp:1 includes the system header <windows.h>"},
        {"src/ui/Unit1.cpp", "#  include <WinIoCtl.h>\n",
         "src/ui/Unit1.cpp:1 includes the system header <WinIoCtl.h>"},
        {"src/os/TOsApi.cpp", "#include <tlhelp32.h>\n",
         "src/os/TOsApi.cpp:1 includes the system header <tlhelp32.h>"},
        {"tests/unit/FakeTest.cpp", "#include <windows.h>\n",
         "tests/unit/FakeTest.cpp:1 includes the system header <windows.h>"},
        {"src/ui/Unit1Grid.cpp", "#include \"Missing.h\"\n",
         "src/ui/Unit1Grid.cpp:1 includes \"Missing.h\", which is no file of ours"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        Write(c.File, c.Text);
        EXPECT_EQ(Joined(Violations(FRoot)), std::string("  ") + c.Expected + "\n");
        fs::remove(FRoot / c.File);
    }
}

} // namespace
} // namespace lpt
