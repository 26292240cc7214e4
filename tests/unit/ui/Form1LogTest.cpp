// The main window's part of the diagnostic log, on the headless backend over
// the scripted OS: the start-up's outcome, the workers, each step of the
// close with workers running.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Headless.h"
#include "TFakeOs.h"
#include "TMemoryLog.h"
#include "Unit1.h"

using namespace ui;

namespace {

using TLines = std::vector<std::string>;

class Form1Log : public ::testing::Test {
protected:
    lpt::TFakeOs Os;
    lpt::TMemoryLog Log;
    THeadlessBackend Backend;
    std::optional<TApplication> App{std::in_place, Backend};

    void Click(const char* name) { Backend.Click(*dynamic_cast<TPanel*>(Form1->FindComponent(name))); }

    // Index of the first line from `from` on that starts with prefix; -1 for none.
    static int Find(const TLines& lines, const std::string& prefix, int from = 0) {
        for (int i = from; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return i;
        return -1;
    }

    // Waits up to 5 s for a line that starts with prefix.
    bool WaitFor(const std::string& prefix) {
        for (int i = 0; i < 500; ++i) {
            if (Find(Log.Lines(), prefix) >= 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::string Joined(const TLines& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

TEST_F(Form1Log, CloseWithWorkersRunningTellsEachStepInOrder) {
    Os.Opens.Next.push_back({lpt::FAKE_DEVICE, 0});
    App->CreateForm(Form1, Os, &Log);
    ASSERT_TRUE(Backend.Tick(*Form1->Timer1)); // the delay table: 1000 ms each
    Click("Panel108");                         // "250"
    Click("Panel58");                          // cycle of pin 2
    Click("Panel104");                         // sweep from left to right
    ASSERT_TRUE(WaitFor("worker cycle of pin 2: begins"));
    ASSERT_TRUE(WaitFor("worker sweep left to right: begins"));
    Click("Panel73"); // the cycle's stop: it ends after its step
    ASSERT_TRUE(WaitFor("worker cycle of pin 2: ends, stopped"));
    App.reset();

    const TLines lines = Log.Lines();
    SCOPED_TRACE(Joined(lines));
    int at = 0;
    for (const char* step :
         {"start: connection open on the device", "start: port list: $378", "close: the window is closing",
          "close: interrupting the waits, joining ", "worker sweep left to right: ends, the window closes",
          "close: every worker joined", "close: CloseHandle device: result 1, last error 0",
          "close: connection released"}) {
        const int found = Find(lines, step, at);
        EXPECT_GE(found, 0) << "missing, or out of order: " << step;
        at = found < 0 ? at : found + 1;
    }
    EXPECT_EQ(lines.back(), "close: connection released");
}

TEST_F(Form1Log, AFailedStartTellsTheCodeItShows) {
    Os.Opens.Default = {lpt::INVALID_HANDLE, lpt::WIN_ERROR_FILE_NOT_FOUND};
    App->CreateForm(Form1, Os, &Log);
    const TLines lines = Log.Lines();
    SCOPED_TRACE(Joined(lines));
    const int reopen = Find(lines, "start: reopen");
    const int shown = Find(lines, "start: the start-up message shows code 2; the program ends");
    EXPECT_GE(reopen, 0);
    EXPECT_GT(shown, reopen);
    EXPECT_GT(Find(lines, "start: port list: empty"), shown);
}

// The log changes nothing the window does: the same start, tick, click and
// close make the same calls of the system with it and without it (the log
// only reads the last error), and only the run with a log has lines.
TEST(Form1LogCalls, WithoutALogTheWindowDoesExactlyTheSame) {
    std::vector<std::string> calls[2];
    for (int logged = 0; logged < 2; ++logged) {
        lpt::TFakeOs os;
        lpt::TMemoryLog log;
        THeadlessBackend backend;
        {
            TApplication app(backend);
            os.Opens.Next.push_back({lpt::FAKE_DEVICE, 0});
            app.CreateForm(Form1, os, logged ? &log : nullptr);
            ASSERT_TRUE(backend.Tick(*Form1->Timer1));
            backend.Click(*dynamic_cast<TPanel*>(Form1->FindComponent("Panel10")));
            ASSERT_TRUE(backend.Tick(*Form1->Timer1));
        }
        for (const std::string& call : os.Calls())
            if (call != "GetLastError")
                calls[logged].push_back(call);
        EXPECT_EQ(log.Lines().empty(), !logged);
    }
    EXPECT_FALSE(calls[0].empty());
    EXPECT_EQ(calls[1], calls[0]);
}

} // namespace
