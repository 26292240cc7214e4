// What the workers of a TPinControl did, in the order they did it, with a
// way to hold one worker at a chosen event while the test clicks around it.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "pins/Pins.h"

namespace lpt {

enum class TWorkerEvent { Begins, WaitBegins, Toggled, PassEnds, Ends };

struct TWorkerRecord {
    TWorkerEvent Kind;
    int Value; // the entry (Begins, Ends), the pin (WaitBegins, Toggled), the direction (PassEnds)
    std::uint16_t Delay;
    std::thread::id Thread;
};

using TWorkerRecords = std::vector<TWorkerRecord>;

// Long enough never to cut a healthy run short, even under ThreadSanitizer;
// only a hang reaches it.
inline constexpr std::chrono::seconds PATIENCE{20};

class TWorkerLog final : public TPinEvents {
public:
    ~TWorkerLog() override { Release(); }

    // The n-th event of the kind from now on (1 for the next) keeps its
    // worker waiting until Release.
    void HoldAt(TWorkerEvent kind, int n) {
        std::lock_guard lock(FLock);
        FHoldKind = kind;
        FHoldAt = FCounts[static_cast<int>(kind)] + n;
    }

    void Release() {
        {
            std::lock_guard lock(FLock);
            FHoldAt = 0;
        }
        FChanged.notify_all();
    }

    // The next start's thread creation fails by throwing what is given
    // (by default what std::thread throws when the system has no thread left).
    void FailNextCreation(std::exception_ptr failure = std::make_exception_ptr(std::system_error(
                              std::make_error_code(std::errc::resource_unavailable_try_again)))) {
        std::lock_guard lock(FLock);
        FFailCreation = std::move(failure);
    }

    bool WaitFor(const std::function<bool(const TWorkerRecords&)>& done) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, PATIENCE, [&] { return done(FRecords); });
    }

    TWorkerRecords Records() const {
        std::lock_guard lock(FLock);
        return FRecords;
    }

    static int Count(const TWorkerRecords& records, TWorkerEvent kind) {
        int n = 0;
        for (const auto& r : records) {
            n += r.Kind == kind;
        }
        return n;
    }

    static int CountOf(const TWorkerRecords& records, TWorkerEvent kind, std::thread::id thread) {
        int n = 0;
        for (const auto& r : records) {
            n += r.Kind == kind && r.Thread == thread;
        }
        return n;
    }

    // The values of the events of one kind, in order.
    static std::vector<int> Values(const TWorkerRecords& records, TWorkerEvent kind) {
        std::vector<int> values;
        for (const auto& r : records) {
            if (r.Kind == kind) {
                values.push_back(r.Value);
            }
        }
        return values;
    }

    void WorkerCreating(int) override {
        std::lock_guard lock(FLock);
        if (FFailCreation) {
            std::rethrow_exception(std::exchange(FFailCreation, nullptr));
        }
    }
    void WorkerBegins(int entry) override { Add(TWorkerEvent::Begins, entry); }
    void WaitBegins(int pin, std::uint16_t delay) override { Add(TWorkerEvent::WaitBegins, pin, delay); }
    void Toggled(int pin) override { Add(TWorkerEvent::Toggled, pin); }
    void PassEnds(TSweepDirection direction) override {
        Add(TWorkerEvent::PassEnds, static_cast<int>(direction));
    }
    void WorkerEnds(int entry) override { Add(TWorkerEvent::Ends, entry); }

private:
    void Add(TWorkerEvent kind, int value, std::uint16_t delay = 0) {
        std::unique_lock lock(FLock);
        FRecords.push_back({kind, value, delay, std::this_thread::get_id()});
        const int count = ++FCounts[static_cast<int>(kind)];
        const bool hold = FHoldAt != 0 && kind == FHoldKind && count == FHoldAt;
        FChanged.notify_all();
        if (hold) {
            FChanged.wait(lock, [&] { return FHoldAt == 0; });
        }
    }

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    TWorkerRecords FRecords;
    std::array<int, 5> FCounts{};
    TWorkerEvent FHoldKind = TWorkerEvent::Begins;
    int FHoldAt = 0;
    std::exception_ptr FFailCreation;
};

// Polls a condition the workers bring about, for up to PATIENCE.
inline bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace lpt
