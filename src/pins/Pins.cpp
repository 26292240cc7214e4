#include "Pins.h"

#include <algorithm>

#include <exception>

#include "TFineTimer.h"

namespace lpt {

static_assert(LPT_PIN_DATA == LPT_DATA && LPT_PIN_STATUS == LPT_STATE && LPT_PIN_CONTROL == LPT_CONTROL,
              "the pin table names registers as the address byte does");

namespace {

// The pins of one direction from the port's table, in pin order.
template <std::size_t N> constexpr std::array<TPinInfo, N> PinsGoing(unsigned direction) {
    std::array<TPinInfo, N> pins{};
    std::size_t n = 0;
    for (const TLptPin& row : LPT_PINS)
        if (row.Direction == direction)
            pins[n++] = {row.Pin, row.Register, row.Mask, row.Inverted == 0};
    return pins;
}

} // namespace

const std::array<TPinInfo, PIN_COUNT> PIN_TABLE = PinsGoing<PIN_COUNT>(LPT_PIN_OUT);
const std::array<TPinInfo, STATUS_PIN_COUNT> STATUS_PIN_TABLE = PinsGoing<STATUS_PIN_COUNT>(LPT_PIN_IN);

namespace {

constexpr std::array<int, PIN_COUNT> LEFT_TO_RIGHT = {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17};
constexpr std::array<int, PIN_COUNT> RIGHT_TO_LEFT = {17, 16, 14, 9, 8, 7, 6, 5, 4, 3, 2, 1};

} // namespace

int PinIndex(int pin) {
    for (int i = 0; i < PIN_COUNT; ++i) {
        if (PIN_TABLE[i].Pin == pin) {
            return i;
        }
    }
    return -1;
}

std::uint8_t PortOfText(std::string_view text) {
    for (const TPortText& entry : PORT_TEXTS)
        if (entry.Text == text)
            return entry.Port;
    return LPT3;
}

std::vector<TPortText> PresentPorts(TLptPortConnection& connection) {
    std::vector<TPortText> present;
    for (const TPortText& entry : PORT_TEXTS)
        if (connection.IsPortPresent(entry.Port))
            present.push_back(entry);
    return present;
}

const std::array<int, PIN_COUNT>& SweepOrder(TSweepDirection direction) {
    return direction == TSweepDirection::LeftToRight ? LEFT_TO_RIGHT : RIGHT_TO_LEFT;
}

int StopEntry(TSweepDirection direction) {
    return direction == TSweepDirection::LeftToRight ? STOP_LEFT_TO_RIGHT : STOP_RIGHT_TO_LEFT;
}

namespace {

// "cycle of pin 5", "sweep left to right": a worker as the log names it.
std::string WorkerName(int entry) {
    if (entry == STOP_LEFT_TO_RIGHT)
        return "sweep left to right";
    if (entry == STOP_RIGHT_TO_LEFT)
        return "sweep right to left";
    return "cycle of pin " + std::to_string(PIN_TABLE[entry].Pin);
}

// What the exception being handled says of itself, for the diagnostic log.
std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown kind";
    }
}

} // namespace

std::string DelayText(std::uint16_t delay) {
    return std::to_string(delay);
}

TPinControl::TPinControl() : FWait(PlatformWait()) {}

TPinControl::TPinControl(std::unique_ptr<TInterruptibleWait> wait)
    : FWait(wait != nullptr ? std::move(wait) : PortableWait()) {}

TPinControl::~TPinControl() {
    Shutdown();
}

void TPinControl::SetConnection(TLptPortConnection* connection) {
    FConnection = connection;
}

void TPinControl::SetLog(TDiagLog* log) {
    FLog = log;
}

void TPinControl::Note(const std::string& line) const {
    if (TDiagLog* log = FLog)
        log->Write(line);
}

void TPinControl::SetEvents(TPinEvents* events) {
    FEvents = events;
}

void TPinControl::SetSelectorText(std::string_view text) {
    FPort = PortOfText(text);
}

std::uint8_t TPinControl::CurrentPort() const {
    return FPort;
}

bool TPinControl::IsPinHigh(int pin) {
    const int index = PinIndex(pin);
    if (index < 0) {
        return false;
    }
    const TPinInfo& info = PIN_TABLE[index];
    TLptPortConnection* connection = FConnection;
    const std::uint8_t value = connection != nullptr ? connection->ReadPort(CurrentPort(), info.Register) : 0;
    return PinHighIn(info, value);
}

template <typename TChange> bool TPinControl::ChangePin(int pin, std::uint32_t* error, TChange change) {
    if (error != nullptr)
        *error = 0;
    const int index = PinIndex(pin);
    TLptPortConnection* connection = FConnection;
    if (index < 0 || connection == nullptr) {
        return false;
    }
    const TPinInfo& info = PIN_TABLE[index];
    // The port is taken once: should the selector change between the read
    // and the write, the byte read from one port, with its seven other pins,
    // would land in the other. The change applies from the next toggle on.
    const std::uint8_t port = CurrentPort();
    std::lock_guard lock(info.Register == LPT_CONTROL ? FControlLock : FDataLock);
    std::uint8_t value = 0;
    // Writing back a byte that was never read would clear every other pin of
    // the register, and on the control register bits 4 to 7 as well.
    bool done = connection->ReadPort(port, info.Register, value);
    if (done) {
        done = connection->WritePort(port, info.Register, change(value, info));
    }
    // Taken here, before anything else can touch the thread's last error.
    if (!done && error != nullptr)
        *error = connection->LastError();
    return done;
}

bool TPinControl::TogglePin(int pin, std::uint32_t* error) {
    return ChangePin(
        pin, error, [](std::uint8_t value, const TPinInfo& info) { return std::uint8_t(value ^ info.Mask); });
}

bool TPinControl::SetPin(int pin, bool high, std::uint32_t* error) {
    return ChangePin(pin, error, [high](std::uint8_t value, const TPinInfo& info) {
        return high == info.HighWhenSet ? std::uint8_t(value | info.Mask) : std::uint8_t(value & ~info.Mask);
    });
}

std::uint16_t TPinControl::PinDelay(int pin) const {
    const int index = PinIndex(pin);
    return index < 0 ? 0 : FPinDelay[index].load();
}

void TPinControl::InitDelays() {
    for (auto& delay : FPinDelay) {
        delay = INITIAL_PIN_DELAY;
    }
    FDelayStep = INITIAL_DELAY_STEP;
    FDelaysReady = true;
}

void TPinControl::SetAllDelays(std::uint16_t value) {
    for (auto& delay : FPinDelay) {
        delay = value;
    }
}

std::uint16_t TPinControl::IncDelay(int pin) {
    const int index = PinIndex(pin);
    if (index < 0) {
        return 0;
    }
    // Only the UI thread writes delays, so load and store need no loop.
    const auto delay = static_cast<std::uint16_t>(FPinDelay[index].load() + FDelayStep);
    FPinDelay[index] = delay;
    return delay;
}

std::uint16_t TPinControl::DecDelay(int pin) {
    const int index = PinIndex(pin);
    if (index < 0) {
        return 0;
    }
    const auto delay = static_cast<std::uint16_t>(FPinDelay[index].load() - FDelayStep);
    FPinDelay[index] = delay;
    return delay;
}

bool TPinControl::StillRunning(int entry, std::uint32_t stops) const {
    return !FClosing && StopFlags[entry].load() == stops;
}

bool TPinControl::StepPin(int pin) {
    const std::uint16_t delay = PinDelay(pin);
    if (TPinEvents* events = FEvents) {
        events->WaitBegins(pin, delay);
    }
    if (!FWait->Wait(delay) || FClosing) {
        return false;
    }
    TogglePin(pin);
    if (TPinEvents* events = FEvents) {
        events->Toggled(pin);
    }
    return true;
}

bool TPinControl::SweepRound(TSweepDirection direction) {
    for (int pin : SweepOrder(direction)) {
        if (!StepPin(pin)) {
            return false;
        }
    }
    if (TPinEvents* events = FEvents) {
        events->PassEnds(direction);
    }
    return true;
}

void TPinControl::CycleWorker(int pin, std::uint32_t stops) {
    const int entry = PinIndex(pin);
    while (StillRunning(entry, stops) && StepPin(pin)) {
    }
}

void TPinControl::SweepWorker(TSweepDirection direction, std::uint32_t stops) {
    const int entry = StopEntry(direction);
    while (StillRunning(entry, stops) && SweepRound(direction)) {
    }
}

template <typename TBody> bool TPinControl::StartWorker(int entry, TBody body) {
    Reap();
    if (FClosing) {
        return false;
    }
    // Read here on the UI thread, not by the worker: a stop clicked after
    // this point ends the worker even if it has not begun yet.
    const std::uint32_t stops = StopFlags[entry].load();
    TWorker& worker = FWorkers.emplace_back(entry);
    try {
        if (TPinEvents* events = FEvents) {
            events->WorkerCreating(entry);
        }
        worker.Thread = std::thread([this, &worker, entry, stops, body] {
            TPinEvents* events = FEvents;
            if (events != nullptr) {
                events->WorkerBegins(entry);
            }
            Note("worker " + WorkerName(entry) + ": begins");
            {
                // A 1 ms delay lasts about 1 ms only while the system timer
                // ticks that fine; given back before the worker counts as done.
                const TFineTimer fineTimer;
                body(stops);
            }
            FWait->ThreadEnds();
            // Neither a stop nor the close: the wait failed (a sleep nobody
            // could cut short is worse than no worker).
            worker.OnItsOwn = StillRunning(entry, stops);
            Note("worker " + WorkerName(entry) +
                 (FClosing          ? ": ends, the window closes"
                  : worker.OnItsOwn ? ": ends, its wait failed; shown as stopped"
                                    : ": ends, stopped"));
            // The last touch of the registry entry: from here on Reap may join.
            worker.Done.store(true, std::memory_order_release);
            if (events != nullptr) {
                events->WorkerEnds(entry);
            }
        });
    } catch (...) {
        // Whatever the creation threw (no thread left, no memory for its
        // state), no entry stays behind without a thread: the click that
        // asked for it shows nothing, and the close has nothing to join.
        FWorkers.pop_back();
        Note("worker " + WorkerName(entry) + ": not created: " + CurrentExceptionText());
        return false;
    }
    return true;
}

bool TPinControl::StartCycle(int pin) {
    const int entry = PinIndex(pin);
    if (entry < 0) {
        return false;
    }
    return StartWorker(entry, [this, pin](std::uint32_t stops) { CycleWorker(pin, stops); });
}

bool TPinControl::StartSweep(TSweepDirection direction) {
    return StartWorker(StopEntry(direction),
                       [this, direction](std::uint32_t stops) { SweepWorker(direction, stops); });
}

void TPinControl::StopCycle(int pin) {
    const int entry = PinIndex(pin);
    if (entry >= 0) {
        ++StopFlags[entry];
    }
    Reap();
}

void TPinControl::StopSweep(TSweepDirection direction) {
    ++StopFlags[StopEntry(direction)];
    Reap();
}

void TPinControl::Reap() {
    for (auto it = FWorkers.begin(); it != FWorkers.end();) {
        if (it->Done.load(std::memory_order_acquire)) {
            // The worker has made its last access; join only waits for the
            // thread's exit.
            it->Thread.join();
            if (it->OnItsOwn && std::find(FEndedOnTheirOwn.begin(), FEndedOnTheirOwn.end(), it->Entry) ==
                                    FEndedOnTheirOwn.end())
                FEndedOnTheirOwn.push_back(it->Entry);
            it = FWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<int> TPinControl::TakeEndedOnTheirOwn() {
    std::vector<int> ended;
    // An entry with a worker still running stays shown as running; it is
    // told when its last worker ends.
    std::erase_if(FEndedOnTheirOwn, [&](int entry) {
        const bool running = std::any_of(FWorkers.begin(), FWorkers.end(),
                                         [entry](const TWorker& worker) { return worker.Entry == entry; });
        if (!running)
            ended.push_back(entry);
        return !running;
    });
    return ended;
}

void TPinControl::UseWait(std::unique_ptr<TInterruptibleWait> wait) {
    if (wait != nullptr)
        FWait = std::move(wait);
}

std::size_t TPinControl::WorkerCount() {
    Reap();
    return FWorkers.size();
}

void TPinControl::Shutdown() {
    // The destructor shuts down again; only the first time is news. Told
    // before anything happens: the workers woken write their ends at once.
    const bool first = !FClosing;
    if (first)
        Note("close: interrupting the waits, joining " + std::to_string(FWorkers.size()) +
             " worker thread(s)");
    FClosing = true;
    // The interrupt outlasts this call: a worker that tested FClosing just
    // before it was set still finds its wait cut short.
    FWait->Interrupt();
    for (auto& worker : FWorkers) {
        if (worker.Thread.joinable()) {
            worker.Thread.join();
        }
    }
    FWorkers.clear();
    FConnection = nullptr;
    if (first)
        Note("close: every worker joined");
}

} // namespace lpt
