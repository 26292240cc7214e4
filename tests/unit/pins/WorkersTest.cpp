// Cycle and sweep workers over the fake port at $378, with delays of a few
// milliseconds. Every assertion is on orders and counts; time only bounds
// waits for something that must happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "Pins.h"
#include "TFakeOs.h"
#include "TWorkerLog.h"

namespace lpt {
namespace {

using E = TWorkerEvent;

class Workers : public testing::Test {
protected:
    Workers() {
        Lpt.Os.SetRecording(false);
        Pins.SetConnection(Lpt.Connection.get());
        Pins.SetSelectorText("$378");
        Pins.SetEvents(&Log);
        Pins.SetAllDelays(1);
    }
    // A failed assertion can leave a worker held in the log.
    ~Workers() override {
        Log.Release();
        Pins.Shutdown();
    }

    bool AllEnded() {
        return Eventually([&] { return Pins.WorkerCount() == 0; });
    }

    TFakeLpt Lpt;
    TWorkerLog Log;
    TPinControl Pins;
};

// The threads that made events of a kind, in the order they first did.
std::vector<std::thread::id> ThreadsOf(const TWorkerRecords& records, E kind) {
    std::vector<std::thread::id> threads;
    for (const auto& r : records) {
        if (r.Kind == kind && std::find(threads.begin(), threads.end(), r.Thread) == threads.end()) {
            threads.push_back(r.Thread);
        }
    }
    return threads;
}

TEST_F(Workers, OneStopEndsEveryCycleOfThePinEachAfterAWholeStep) {
    ASSERT_TRUE(Pins.StartCycle(2));
    ASSERT_TRUE(Pins.StartCycle(2));
    ASSERT_TRUE(Pins.StartCycle(3));
    ASSERT_TRUE(Log.WaitFor([](const TWorkerRecords& r) {
        int busy = 0;
        for (auto thread : ThreadsOf(r, E::Toggled)) {
            busy += TWorkerLog::CountOf(r, E::Toggled, thread) >= 2;
        }
        return busy == 3;
    }));
    Pins.StopCycle(2);
    ASSERT_TRUE(Eventually([&] { return Pins.WorkerCount() == 1; }));

    const auto records = Log.Records();
    int pin2Toggles = 0;
    for (const auto& r : records) {
        pin2Toggles += r.Kind == E::Toggled && r.Value == 2;
    }
    for (auto thread : ThreadsOf(records, E::Ends)) {
        EXPECT_EQ(TWorkerLog::CountOf(records, E::WaitBegins, thread),
                  TWorkerLog::CountOf(records, E::Toggled, thread))
            << "a stop cut a step short";
    }
    EXPECT_EQ(ThreadsOf(records, E::Ends).size(), 2u);
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_DATA) & 0x01, pin2Toggles % 2) << "a toggle of pin 2 was lost";

    // Pin 3 was not asked to stop.
    const int pin3Toggles = TWorkerLog::Count(records, E::Toggled) - pin2Toggles;
    ASSERT_TRUE(Log.WaitFor([&](const TWorkerRecords& r) {
        return TWorkerLog::Count(r, E::Toggled) >= pin2Toggles + pin3Toggles + 2;
    }));
    Pins.StopCycle(3);
    EXPECT_TRUE(AllEnded());
}

// The mechanics of starts and stops are the same for every entry of
// StopFlags; each case runs them on a cycle and on both sweeps.
struct TWorkerKind {
    const char* Name;
    std::function<bool(TPinControl&)> Start;
    std::function<void(TPinControl&)> Stop;
    int StepsPerRound; // a cycle tests its entry before every step, a sweep before every pass
};

const TWorkerKind WORKER_KINDS[] = {
    {"CycleOfPin5", [](TPinControl& p) { return p.StartCycle(5); }, [](TPinControl& p) { p.StopCycle(5); },
     1},
    {"SweepLeftToRight", [](TPinControl& p) { return p.StartSweep(TSweepDirection::LeftToRight); },
     [](TPinControl& p) { p.StopSweep(TSweepDirection::LeftToRight); }, PIN_COUNT},
    {"SweepRightToLeft", [](TPinControl& p) { return p.StartSweep(TSweepDirection::RightToLeft); },
     [](TPinControl& p) { p.StopSweep(TSweepDirection::RightToLeft); }, PIN_COUNT},
};

void PrintTo(const TWorkerKind& kind, std::ostream* os) {
    *os << kind.Name;
}

class StopsAndStarts : public Workers, public testing::WithParamInterface<TWorkerKind> {};

TEST_P(StopsAndStarts, StopBeforeTheWorkerBeginsStillEndsIt) {
    Log.HoldAt(E::Begins, 1);
    ASSERT_TRUE(GetParam().Start(Pins));
    ASSERT_TRUE(Log.WaitFor([](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::Begins) == 1; }));
    GetParam().Stop(Pins);
    Log.Release();
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(TWorkerLog::Count(Log.Records(), E::WaitBegins), 0);
}

// A stop clicked while the worker's thread is being made, before any of its
// own code runs, still ends it: the count it runs by is the one its start
// click saw. A worker that read the count itself, however early, would see
// the stop's count and run on.
TEST_P(StopsAndStarts, StopWhileTheThreadIsBeingMadeEndsIt) {
    struct TStopOnCreation final : TPinEvents {
        std::function<void()> Stop;
        std::atomic<int> Waits{0};
        void WorkerCreating(int) override {
            if (Stop) {
                Stop();
                Stop = nullptr;
            }
        }
        void WaitBegins(int, std::uint16_t) override { ++Waits; }
    } events;
    events.Stop = [&] { GetParam().Stop(Pins); };
    Pins.SetEvents(&events);
    ASSERT_TRUE(GetParam().Start(Pins));
    EXPECT_TRUE(AllEnded()) << "the worker runs on after the stop";
    EXPECT_EQ(events.Waits, 0) << "the stopped worker began a step";
    // A worker that ran on holds these events: end it while they exist.
    Pins.Shutdown();
}

// The earlier worker is held inside its step, so the later one begins
// before the earlier one tests its entry again.
TEST_P(StopsAndStarts, StartAfterAStopIsNotEndedByIt) {
    Log.HoldAt(E::WaitBegins, 1);
    ASSERT_TRUE(GetParam().Start(Pins));
    ASSERT_TRUE(
        Log.WaitFor([](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::WaitBegins) == 1; }));
    const std::thread::id earlier = Log.Records().back().Thread;
    GetParam().Stop(Pins);
    ASSERT_TRUE(GetParam().Start(Pins));
    std::thread::id later;
    ASSERT_TRUE(Log.WaitFor([&](const TWorkerRecords& r) {
        for (const auto& e : r) {
            if (e.Kind == E::Toggled && e.Thread != earlier) {
                later = e.Thread;
                return true;
            }
        }
        return false;
    }));
    Log.Release();
    ASSERT_TRUE(
        Log.WaitFor([&](const TWorkerRecords& r) { return TWorkerLog::CountOf(r, E::Ends, earlier) == 1; }));
    const int laterSteps = TWorkerLog::CountOf(Log.Records(), E::Toggled, later);
    ASSERT_TRUE(Log.WaitFor([&](const TWorkerRecords& r) {
        return TWorkerLog::CountOf(r, E::Toggled, later) >= laterSteps + GetParam().StepsPerRound + 1;
    }));
    EXPECT_EQ(Pins.WorkerCount(), 1u) << "the later worker ended with the earlier one";
    EXPECT_EQ(TWorkerLog::CountOf(Log.Records(), E::Toggled, earlier), GetParam().StepsPerRound)
        << "the earlier worker went on after its stop";
    GetParam().Stop(Pins);
    EXPECT_TRUE(AllEnded());
}

TEST_P(StopsAndStarts, StopWithoutWorkerDoesNotEndTheNextStart) {
    GetParam().Stop(Pins);
    GetParam().Stop(Pins);
    ASSERT_TRUE(GetParam().Start(Pins));
    ASSERT_TRUE(Log.WaitFor([&](const TWorkerRecords& r) {
        return TWorkerLog::Count(r, E::Toggled) >= GetParam().StepsPerRound + 1;
    }));
    EXPECT_EQ(Pins.WorkerCount(), 1u);
}

// Whatever the creation throws, no entry is left without a thread, and
// closing afterwards joins only real threads.
TEST_P(StopsAndStarts, FailedThreadCreationIsNoStart) {
    const std::exception_ptr failures[] = {
        std::make_exception_ptr(
            std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
        std::make_exception_ptr(std::bad_alloc()),
    };
    for (const auto& failure : failures) {
        Log.FailNextCreation(failure);
        EXPECT_FALSE(GetParam().Start(Pins));
        EXPECT_EQ(Pins.WorkerCount(), 0u);
    }
    EXPECT_TRUE(GetParam().Start(Pins));
    EXPECT_EQ(Pins.WorkerCount(), 1u);
    Log.FailNextCreation(std::make_exception_ptr(std::bad_alloc()));
    EXPECT_FALSE(GetParam().Start(Pins));
    EXPECT_NO_THROW(Pins.Shutdown());
    EXPECT_EQ(Pins.WorkerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StopsAndStarts, testing::ValuesIn(WORKER_KINDS),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TSweepCase {
    const char* Name;
    TSweepDirection Direction;
    int StopDuringStep; // counted from the sweep's start
    int Passes;
};

const TSweepCase SWEEP_CASES[] = {
    {"LeftToRightStoppedInFirstPass", TSweepDirection::LeftToRight, 5, 1},
    {"LeftToRightStoppedAtStartOfSecondPass", TSweepDirection::LeftToRight, 13, 2},
    {"RightToLeftStoppedInLastStepOfFirstPass", TSweepDirection::RightToLeft, 12, 1},
    {"RightToLeftStoppedInSecondPass", TSweepDirection::RightToLeft, 17, 2},
};

void PrintTo(const TSweepCase& c, std::ostream* os) {
    *os << c.Name;
}

class Sweeps : public Workers, public testing::WithParamInterface<TSweepCase> {};

TEST_P(Sweeps, StopEndsAfterTheWholePassInTheDirectionsOrder) {
    const std::vector<int> order = GetParam().Direction == TSweepDirection::LeftToRight
                                       ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17}
                                       : std::vector<int>{17, 16, 14, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    Lpt.Os.Poke(LPT2, LPT_DATA, 0x00);
    Lpt.Os.Poke(LPT2, LPT_CONTROL, 0x00);
    Log.HoldAt(E::WaitBegins, GetParam().StopDuringStep);
    ASSERT_TRUE(Pins.StartSweep(GetParam().Direction));
    ASSERT_TRUE(Log.WaitFor([&](const TWorkerRecords& r) {
        return TWorkerLog::Count(r, E::WaitBegins) == GetParam().StopDuringStep;
    }));
    Pins.StopSweep(GetParam().Direction);
    Log.Release();
    ASSERT_TRUE(AllEnded());

    std::vector<int> expected;
    for (int pass = 0; pass < GetParam().Passes; ++pass) {
        expected.insert(expected.end(), order.begin(), order.end());
    }
    const auto records = Log.Records();
    EXPECT_EQ(TWorkerLog::Values(records, E::Toggled), expected);
    EXPECT_EQ(TWorkerLog::Count(records, E::PassEnds), GetParam().Passes);
    const bool inverted = GetParam().Passes % 2 == 1;
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_DATA), inverted ? 0xFF : 0x00);
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_CONTROL), inverted ? 0x0F : 0x00);
}

INSTANTIATE_TEST_SUITE_P(Passes, Sweeps, testing::ValuesIn(SWEEP_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Workers, DelayChangeAppliesFromTheNextStep) {
    Pins.SetAllDelays(3);
    Log.HoldAt(E::WaitBegins, 1);
    ASSERT_TRUE(Pins.StartCycle(6));
    ASSERT_TRUE(
        Log.WaitFor([](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::WaitBegins) == 1; }));
    Pins.SetAllDelays(1);
    Log.Release();
    ASSERT_TRUE(
        Log.WaitFor([](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::WaitBegins) >= 3; }));
    Pins.StopCycle(6);
    ASSERT_TRUE(AllEnded());
    std::vector<int> delays;
    for (const auto& r : Log.Records()) {
        if (r.Kind == E::WaitBegins) {
            delays.push_back(r.Delay);
        }
    }
    ASSERT_GE(delays.size(), 3u);
    EXPECT_EQ(delays[0], 3);
    EXPECT_EQ(delays[1], 1);
    EXPECT_EQ(delays[2], 1);
}

// A toggle takes the selected port once, at its start; a running cycle
// follows a selector change from its next toggle on.
TEST_F(Workers, ACycleFollowsTheSelectorFromItsNextToggle) {
    Lpt.Os.SetPortPresent(LPT1, true);
    Lpt.Os.Poke(LPT1, LPT_DATA, 0x00);
    Lpt.Os.Poke(LPT2, LPT_DATA, 0x00);
    Pins.SetSelectorText("$3BC");
    Log.HoldAt(E::WaitBegins, 2);
    ASSERT_TRUE(Pins.StartCycle(2));
    ASSERT_TRUE(
        Log.WaitFor([](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::WaitBegins) == 2; }));
    Pins.SetSelectorText("$378");
    Pins.StopCycle(2);
    Log.Release();
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(TWorkerLog::Count(Log.Records(), E::Toggled), 2);
    EXPECT_EQ(Lpt.Os.Peek(LPT1, LPT_DATA), 0x01) << "the first toggle";
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_DATA), 0x01) << "the toggle after the change";
}

void StartEveryKind(TPinControl& pins) {
    for (const TPinInfo& info : PIN_TABLE) {
        ASSERT_TRUE(pins.StartCycle(info.Pin));
    }
    ASSERT_TRUE(pins.StartCycle(2));
    ASSERT_TRUE(pins.StartSweep(TSweepDirection::LeftToRight));
    ASSERT_TRUE(pins.StartSweep(TSweepDirection::RightToLeft));
}
constexpr int EVERY_KIND_WORKERS = PIN_COUNT + 3;

TEST_F(Workers, ShutdownCutsTheLongestWaitsShortWithoutAToggle) {
    Pins.SetAllDelays(65535);
    StartEveryKind(Pins);
    ASSERT_TRUE(Log.WaitFor(
        [](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::WaitBegins) == EVERY_KIND_WORKERS; }));
    const std::uint64_t calls = Lpt.Os.DeviceCallCount();
    const auto start = std::chrono::steady_clock::now();
    Pins.Shutdown();
    // A ceiling far below one 65535 ms wait, far above any scheduler's hiccup.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Pins.WorkerCount(), 0u);
    EXPECT_EQ(TWorkerLog::Count(Log.Records(), E::Ends), EVERY_KIND_WORKERS);
    EXPECT_EQ(TWorkerLog::Count(Log.Records(), E::Toggled), 0) << "a worker woken by the close toggled";
    EXPECT_EQ(Lpt.Os.DeviceCallCount(), calls);
}

TEST_F(Workers, NothingReachesThePortOnceShutdownReturns) {
    Pins.SetAllDelays(0);
    StartEveryKind(Pins);
    ASSERT_TRUE(Log.WaitFor([](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::Toggled) >= 200; }));
    Pins.Shutdown();
    const std::uint64_t calls = Lpt.Os.DeviceCallCount();
    EXPECT_EQ(Pins.WorkerCount(), 0u);
    EXPECT_FALSE(Pins.StartCycle(2));
    EXPECT_FALSE(Pins.StartSweep(TSweepDirection::LeftToRight));
    Pins.TogglePin(2);
    Pins.IsPinHigh(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Lpt.Os.DeviceCallCount(), calls);
}

int ThreadsOfThisProcess() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.';
        }
        closedir(dir);
    }
    return count;
}

// A wait that notes, per thread, how many waits it began and whether it
// told the wait it ended, and where in its waits it did so.
class TNotingWait final : public TInterruptibleWait {
public:
    struct TThreadNote {
        int Waits = 0;
        int EndsCalls = 0;
        int WaitsBeforeEnds = -1;
    };

    bool Wait(std::uint32_t ms) override {
        {
            std::lock_guard lock(FLock);
            ++FNotes[std::this_thread::get_id()].Waits;
        }
        return FWait->Wait(ms);
    }
    void Interrupt() override { FWait->Interrupt(); }
    void ThreadEnds() override {
        std::lock_guard lock(FLock);
        TThreadNote& note = FNotes[std::this_thread::get_id()];
        ++note.EndsCalls;
        note.WaitsBeforeEnds = note.Waits;
    }

    std::map<std::thread::id, TThreadNote> Notes() {
        std::lock_guard lock(FLock);
        return FNotes;
    }

private:
    std::unique_ptr<TInterruptibleWait> FWait = PortableWait();
    std::mutex FLock;
    std::map<std::thread::id, TThreadNote> FNotes;
};

// What a wait keeps for a thread (the Win32 wait: a handle to it) goes only
// when the thread tells it so; every worker does, once, after its last wait,
// whether a stop or the close ends it.
TEST(WorkerWaits, EveryWorkerTellsTheWaitItEndsAfterItsLastWait) {
    TFakeLpt lpt;
    lpt.Os.SetRecording(false);
    auto owned = std::make_unique<TNotingWait>();
    TNotingWait& wait = *owned;
    TPinControl pins(std::move(owned));
    pins.SetConnection(lpt.Connection.get());
    pins.SetSelectorText("$378");
    pins.SetAllDelays(1);
    ASSERT_TRUE(pins.StartCycle(2));
    ASSERT_TRUE(pins.StartSweep(TSweepDirection::LeftToRight));
    ASSERT_TRUE(pins.StartCycle(3));
    ASSERT_TRUE(Eventually([&] {
        const auto notes = wait.Notes();
        return notes.size() == 3 &&
               std::all_of(notes.begin(), notes.end(), [](const auto& n) { return n.second.Waits >= 3; });
    }));
    pins.StopCycle(2);
    ASSERT_TRUE(Eventually([&] { return pins.WorkerCount() == 2; }));
    pins.Shutdown();
    const auto notes = wait.Notes();
    ASSERT_EQ(notes.size(), 3u);
    for (const auto& [thread, note] : notes) {
        EXPECT_EQ(note.EndsCalls, 1);
        EXPECT_EQ(note.WaitsBeforeEnds, note.Waits) << "a wait came after the thread said it ended";
    }
}

// A wait that never sleeps: the steps' pins and delays are what is looked at.
class TNoSleep final : public TInterruptibleWait {
public:
    bool Wait(std::uint32_t) override { return !FInterrupted; }
    void Interrupt() override { FInterrupted = true; }

private:
    std::atomic<bool> FInterrupted{false};
};

// Every pin with a delay of its own, set as the window's clicks set them
// (+100 and -100 from the initial 1000): each step of a sweep and of a
// cycle waits its own pin's delay, whichever pin the worker started on.
TEST(StepDelays, EachStepWaitsItsOwnPinsDelay) {
    TFakeLpt lpt;
    lpt.Os.SetRecording(false);
    TPinControl pins(std::make_unique<TNoSleep>());
    pins.SetConnection(lpt.Connection.get());
    pins.SetSelectorText("$378");
    pins.InitDelays();
    std::map<int, std::uint16_t> delays;
    for (std::size_t i = 0; i < PIN_TABLE.size(); ++i) {
        const int pin = PIN_TABLE[i].Pin;
        // Pins 1..9 up by 100 per place, 14, 16, 17 down.
        for (std::size_t n = 0; n < (i < 9 ? i + 1 : i - 8); ++n)
            delays[pin] = i < 9 ? pins.IncDelay(pin) : pins.DecDelay(pin);
    }
    std::set<std::uint16_t> distinct;
    for (const auto& [pin, delay] : delays)
        distinct.insert(delay);
    ASSERT_EQ(distinct.size(), PIN_TABLE.size()) << "every pin has a delay of its own";

    // The waits (pin, delay) of one worker, from its start until `enough`,
    // then its stop and its end.
    auto waitsOf = [&](auto start, auto stop, int enoughWaits, E enoughKind) {
        TWorkerLog log;
        pins.SetEvents(&log);
        EXPECT_TRUE(start());
        EXPECT_TRUE(log.WaitFor(
            [&](const TWorkerRecords& r) { return TWorkerLog::Count(r, enoughKind) >= enoughWaits; }));
        stop();
        EXPECT_TRUE(Eventually([&] { return pins.WorkerCount() == 0; }));
        pins.SetEvents(nullptr);
        std::vector<std::pair<int, std::uint16_t>> waits;
        for (const auto& r : log.Records())
            if (r.Kind == E::WaitBegins)
                waits.emplace_back(r.Value, r.Delay);
        return waits;
    };

    for (const TSweepDirection direction : {TSweepDirection::LeftToRight, TSweepDirection::RightToLeft}) {
        auto waits = waitsOf([&] { return pins.StartSweep(direction); }, [&] { pins.StopSweep(direction); },
                             1, E::PassEnds);
        std::vector<std::pair<int, std::uint16_t>> expected;
        for (int pin : SweepOrder(direction))
            expected.emplace_back(pin, delays[pin]);
        ASSERT_GE(waits.size(), expected.size());
        waits.resize(expected.size());
        EXPECT_EQ(waits, expected) << "the first pass";
    }
    for (const auto& info : PIN_TABLE) {
        const int pin = info.Pin;
        const auto waits =
            waitsOf([&] { return pins.StartCycle(pin); }, [&] { pins.StopCycle(pin); }, 3, E::WaitBegins);
        ASSERT_GE(waits.size(), 3u);
        for (const auto& wait : waits)
            EXPECT_EQ(wait, std::make_pair(pin, delays[pin]));
    }
    pins.Shutdown();
}

TEST_F(Workers, ThousandsOfStartsAndStopsLeaveNoThreadBehind) {
    Pins.SetEvents(nullptr);
    // ThreadSanitizer's runtime starts a thread of its own at the first
    // thread creation; count from after it.
    ASSERT_TRUE(Pins.StartCycle(1));
    Pins.StopCycle(1);
    ASSERT_TRUE(AllEnded());
    const int threadsBefore = ThreadsOfThisProcess();
    for (int i = 0; i < 3000; ++i) {
        const int pin = PIN_TABLE[i % PIN_COUNT].Pin;
        ASSERT_TRUE(Pins.StartCycle(pin));
        Pins.StopCycle(pin);
        if (i % 100 == 0) {
            ASSERT_TRUE(Pins.StartSweep(TSweepDirection::RightToLeft));
            Pins.StopSweep(TSweepDirection::RightToLeft);
        }
    }
    EXPECT_TRUE(AllEnded());
    EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() == threadsBefore; }))
        << ThreadsOfThisProcess() << " threads, " << threadsBefore << " before";
}

// Ended workers are joined as the clicks go on, not only at the close: a
// worker that ended after the last click is held until the next one, and
// any click joins it. The worker is held at its first toggle across its
// stop, so the stop's own join cannot take it.
TEST_F(Workers, EveryClickJoinsTheWorkersThatEndedBeforeIt) {
    struct TCase {
        const char* Click;
        std::function<void()> Do;
        std::size_t Held; // after the click: only what it started
    };
    const TCase cases[] = {
        {"a cycle's stop", [&] { Pins.StopCycle(5); }, 0},
        {"a sweep's stop", [&] { Pins.StopSweep(TSweepDirection::LeftToRight); }, 0},
        {"a cycle's start", [&] { EXPECT_TRUE(Pins.StartCycle(5)); }, 1},
        {"a sweep's start", [&] { EXPECT_TRUE(Pins.StartSweep(TSweepDirection::LeftToRight)); }, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Click);
        const TWorkerRecords before = Log.Records();
        const int toggles = TWorkerLog::Count(before, E::Toggled);
        const int ends = TWorkerLog::Count(before, E::Ends);
        Log.HoldAt(E::Toggled, 1);
        ASSERT_TRUE(Pins.StartCycle(2));
        ASSERT_TRUE(
            Log.WaitFor([&](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::Toggled) > toggles; }));
        Pins.StopCycle(2);
        EXPECT_EQ(Pins.HeldWorkers(), 1u);
        Log.Release();
        ASSERT_TRUE(
            Log.WaitFor([&](const TWorkerRecords& r) { return TWorkerLog::Count(r, E::Ends) > ends; }));
        EXPECT_EQ(Pins.HeldWorkers(), 1u) << "ended after the last click, joined by none yet";
        c.Do();
        EXPECT_EQ(Pins.HeldWorkers(), c.Held);
        Pins.StopCycle(5);
        Pins.StopSweep(TSweepDirection::LeftToRight);
        ASSERT_TRUE(AllEnded());
    }
}

} // namespace
} // namespace lpt
