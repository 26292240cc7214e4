// GetTickCount64 for every Windows the program loads on. The thread library
// linked into the program (winpthreads) times its waits with GetTickCount64,
// which Windows XP lacks, and an import the loader cannot find stops the
// program before anything shows. This file defines the import slot the
// library calls through, so the program imports no GetTickCount64: the slot
// holds a function that calls the system's own where there is one (Vista
// and later, and Wine), and on XP extends the 32-bit GetTickCount.
//
// Linked into each program as an object of its own (lpt_tickcount), never
// from an archive, so the slot is defined before the thread library asks.
#include "TTickCount.h"
#include "TWin32SystemLibrary.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

using TGetTickCount64 = ULONGLONG(WINAPI*)();

// XP's stand-in: the last count any thread saw, moved on with each call.
// The thread library only asks during a wait, so no wrap goes unseen.
// Constant-initialised, like the slot below: a guarded static would wait in
// the thread library, which may call here.
std::atomic<std::uint64_t> LastTickCount{0};

ULONGLONG WINAPI ExtendedTickCount() {
    std::uint64_t seen = LastTickCount.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t next = lpt::NextTickCount64(seen, ::GetTickCount());
        if (next == seen || LastTickCount.compare_exchange_weak(seen, next, std::memory_order_relaxed))
            return next;
    }
}

std::atomic<TGetTickCount64> SystemTickCount64{nullptr};

ULONGLONG WINAPI TickCount64() {
    TGetTickCount64 call = SystemTickCount64.load(std::memory_order_acquire);
    if (call == nullptr) {
        // Threads that race here find the same answer.
        const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        call = kernel != nullptr ? lpt::SystemEntry<TGetTickCount64>(kernel, "GetTickCount64") : nullptr;
        if (call == nullptr)
            call = &ExtendedTickCount;
        SystemTickCount64.store(call, std::memory_order_release);
    }
    return call();
}

} // namespace

// The import slot's name as the compiler spells a call to the declared
// function: decorated for __stdcall on i686.
#ifdef _WIN64
#define LPT_GETTICKCOUNT64_SLOT "__imp_GetTickCount64"
#else
#define LPT_GETTICKCOUNT64_SLOT "__imp__GetTickCount64@0"
#endif
extern "C" {
extern TGetTickCount64 const LptGetTickCount64Slot __asm__(LPT_GETTICKCOUNT64_SLOT);
TGetTickCount64 const LptGetTickCount64Slot = &TickCount64;
}
