// Pin control: the pin table, the current port, reading and inverting pins,
// the delay table, and the cycle and sweep workers. Portable: no window code.
// The main window owns one TPinControl, forwards its clicks and the selector's
// text to it, and does all the painting itself.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LPTIO.h"
#include "TDiagLog.h"
#include "TInterruptibleWait.h"
#include "lptpins.h"

namespace lpt {

inline constexpr int PIN_COUNT = 12;

struct TPinInfo {
    int Pin;               // connector pin number
    std::uint8_t Register; // LPT_DATA or LPT_CONTROL
    std::uint8_t Mask;     // exactly one bit
    bool HighWhenSet;      // +5 V while the bit is set (false: while it is clear)
};

// The output pins of the port's pin table (lptpins.h), in pin order 1..9,
// 14, 16, 17: the order of every per-pin table.
extern const std::array<TPinInfo, PIN_COUNT> PIN_TABLE;

// Index of a pin in pin order, or -1 for a number that is not an output pin.
int PinIndex(int pin);

// The inputs of the status register from the same table, by connector pin:
// 10 Ack, 11 Busy, 12 Paper Out, 13 Select, 15 Error. The port inverts
// Busy, so pin 11 is at +5 V while its bit is clear.
inline constexpr int STATUS_PIN_COUNT = 5;
extern const std::array<TPinInfo, STATUS_PIN_COUNT> STATUS_PIN_TABLE;

// Whether a pin is at +5 V while its register holds value.
inline bool PinHighIn(const TPinInfo& info, std::uint8_t value) {
    return ((value & info.Mask) == info.Mask) == info.HighWhenSet;
}

// Each port and the text that names it, in the order start-up probes them:
// the selector's list is built from it and its text is read back by it.
struct TPortText {
    std::uint8_t Port;
    std::string_view Text;
};
inline constexpr std::array<TPortText, 3> PORT_TEXTS = {{
    {LPT1, "$3BC"},
    {LPT2, "$378"},
    {LPT3, "$278"},
}};

// The port a selector text names: exact, case-sensitive, no trimming; any
// text the table does not have names the port at $278.
std::uint8_t PortOfText(std::string_view text);

// The start-up probe: IsPortPresent of each port in PORT_TEXTS order, the
// ports that answer. Each probe writes $00, $55 and $AA to the data register
// and then puts back what it found there.
std::vector<TPortText> PresentPorts(TLptPortConnection& connection);

// Entries of StopFlags: 0..11 the cycles in pin order, then the sweeps.
inline constexpr int STOP_LEFT_TO_RIGHT = 12;
inline constexpr int STOP_RIGHT_TO_LEFT = 13;
inline constexpr int STOP_ENTRIES = 14;

enum class TSweepDirection { LeftToRight, RightToLeft };

// Pins in the order one pass of a sweep steps them.
const std::array<int, PIN_COUNT>& SweepOrder(TSweepDirection direction);
int StopEntry(TSweepDirection direction);

// The delay table as the first refresh tick leaves it.
inline constexpr std::uint16_t INITIAL_PIN_DELAY = 1000;
inline constexpr std::uint16_t INITIAL_DELAY_STEP = 100;

// Caption of a delay display: unsigned decimal, digits only ("0", "65436").
std::string DelayText(std::uint16_t delay);

// What the workers do, seen from outside: for tests and timing harnesses.
// Every call except WorkerCreating comes from a worker thread; an observer
// must not call back into TPinControl's worker operations from there.
class TPinEvents {
public:
    virtual ~TPinEvents() = default;
    // UI thread, inside StartCycle/StartSweep just before the thread is
    // created. Throwing here stands for a failed creation.
    virtual void WorkerCreating(int /*entry*/) {}
    // The worker's first statement, before it tests its stop entry.
    virtual void WorkerBegins(int /*entry*/) {}
    // A step has read its pin's delay and is about to wait that long.
    virtual void WaitBegins(int /*pin*/, std::uint16_t /*delay*/) {}
    // A step's toggle has been made.
    virtual void Toggled(int /*pin*/) {}
    // A sweep pass has made all twelve steps.
    virtual void PassEnds(TSweepDirection /*direction*/) {}
    // The worker's last statement.
    virtual void WorkerEnds(int /*entry*/) {}
};

// Threads: "UI" means the window's thread (every click, the refresh, the
// selector); "any" means the UI thread and the workers alike.
class TPinControl {
public:
    // Workers wait the platform's way (PlatformWait).
    TPinControl();
    // Workers wait on the given wait (a harness comparing waits); null
    // stands for PortableWait.
    explicit TPinControl(std::unique_ptr<TInterruptibleWait> wait);
    // Shuts down: no worker outlives the object.
    ~TPinControl();
    // UI, before the first worker: the wait the workers use from now on
    // (a test's, say); null is ignored.
    void UseWait(std::unique_ptr<TInterruptibleWait> wait);
    TPinControl(const TPinControl&) = delete;
    TPinControl& operator=(const TPinControl&) = delete;

    // UI, once FormCreate has made the connection; null means no transfers
    // (reads yield 0). Shutdown drops it again.
    void SetConnection(TLptPortConnection* connection);
    // UI, before any worker starts; null for none.
    void SetEvents(TPinEvents* events);
    // UI, before any worker starts: where each worker's start and end and
    // the steps of Shutdown are written; null (the default) for nowhere.
    void SetLog(TDiagLog* log);

    // UI, on every change of the selector's text: a choice from the list,
    // typing, and when start-up sets it. Until the first call the port is
    // LPT3, the port of the selector's "<...>".
    void SetSelectorText(std::string_view text);
    // Any: the port the selector's text names at this moment.
    std::uint8_t CurrentPort() const;

    // Any: one register read; a read that fails counts as 0, so pins 1, 14
    // and 17 then read high. False for a number that is not an output pin.
    bool IsPinHigh(int pin);
    // Any: read, invert the pin's bit, write back, serialised with every
    // other toggle of that register. Both transfers go to the port selected
    // when the toggle begins. A failed read writes nothing. True when the
    // write was made and succeeded; otherwise error, if given, receives the
    // system's error of the transfer that failed (0 for a number that is not
    // an output pin, or no connection).
    bool TogglePin(int pin, std::uint32_t* error = nullptr);
    // Any: the same read and write, with the pin's bit made to give the
    // level asked for (written even when it already does).
    bool SetPin(int pin, bool high, std::uint32_t* error = nullptr);

    // Any: the pin's delay in milliseconds.
    std::uint16_t PinDelay(int pin) const;
    // UI: the delay table's step and whether the first tick has set it up.
    std::uint16_t DelayStep() const { return FDelayStep; }
    bool DelaysReady() const { return FDelaysReady; }
    // UI: every delay 1000, the step 100, ready. The caller shows the delays.
    void InitDelays();
    // UI: every delay to the value; the step stays.
    void SetAllDelays(std::uint16_t value);
    // UI: the pin's delay plus or minus the step, modulo 65536; returns the
    // new delay (the caller shows it). 0 for a number that is not an output pin.
    std::uint16_t IncDelay(int pin);
    std::uint16_t DecDelay(int pin);

    // UI: one new worker per call; true when its thread was created (the
    // window paints the cell only then). False after Shutdown.
    bool StartCycle(int pin);
    bool StartSweep(TSweepDirection direction);
    // UI: ends every worker of the pin or direction started before this call,
    // each after its current step (cycle) or pass (sweep); none started later.
    void StopCycle(int pin);
    void StopSweep(TSweepDirection direction);

    // UI: joins the workers that have ended and tells how many are left.
    std::size_t WorkerCount();
    // UI: joins the workers that have ended. Clicks do it before they start
    // or stop one, and the refresh tick every 20 ms, so that a worker that
    // ends after the last click lets go of its thread within a tick.
    void Reap();
    // UI: the entries (PinIndex of a cycle's pin, StopEntry of a sweep) whose
    // workers have all ended on their own, not by a stop or the close: their
    // wait failed. Each is told once, after Reap has joined its last worker,
    // so the window can show it stopped; a new click starts it again.
    std::vector<int> TakeEndedOnTheirOwn();
    // UI: the workers not joined yet, those that have ended among them.
    std::size_t HeldWorkers() const { return FWorkers.size(); }

    // UI, in FormDestroy before the connection goes: stops every worker,
    // cuts every wait short, joins them all and drops the connection. A
    // worker woken from its wait does not toggle. Once this returns nothing
    // reaches the connection and no worker can be started.
    void Shutdown();

private:
    struct TWorker {
        explicit TWorker(int entry) : Entry(entry) {}
        const int Entry;
        std::thread Thread;
        // Set before Done: the worker ended with no stop and no close.
        bool OnItsOwn = false;
        std::atomic<bool> Done{false};
    };

    // The read-modify-write of TogglePin and SetPin: the pin's register
    // byte, changed by change.
    template <typename TChange> bool ChangePin(int pin, std::uint32_t* error, TChange change);
    bool StepPin(int pin);
    bool SweepRound(TSweepDirection direction);
    void CycleWorker(int pin, std::uint32_t stops);
    void SweepWorker(TSweepDirection direction, std::uint32_t stops);
    template <typename TBody> bool StartWorker(int entry, TBody body);
    void Note(const std::string& line) const;
    bool StillRunning(int entry, std::uint32_t stops) const;

    std::atomic<TLptPortConnection*> FConnection{nullptr};
    std::atomic<TPinEvents*> FEvents{nullptr};
    std::atomic<TDiagLog*> FLog{nullptr};
    std::atomic<std::uint8_t> FPort{LPT3};

    // One lock per register: a toggle holds it from its read to its write,
    // whatever port it goes to.
    std::mutex FDataLock;
    std::mutex FControlLock;

    std::array<std::atomic<std::uint16_t>, PIN_COUNT> FPinDelay{};
    std::uint16_t FDelayStep = 0;
    bool FDelaysReady = false;

    // A stop click counts one up on its entry. A worker carries the count
    // its start click saw and runs while the entry still shows it, so a stop
    // ends exactly the workers started before it, however late they begin.
    std::array<std::atomic<std::uint32_t>, STOP_ENTRIES> StopFlags{};

    // Every step waits on FWait, so that Shutdown can cut them all short.
    std::unique_ptr<TInterruptibleWait> FWait;
    std::atomic<bool> FClosing{false};

    std::list<TWorker> FWorkers;       // UI thread only
    std::vector<int> FEndedOnTheirOwn; // UI thread only, until taken
};

} // namespace lpt
