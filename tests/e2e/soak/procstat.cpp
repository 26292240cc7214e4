// procstat: a running program's count of threads and of open handles, read
// from outside it through the system's process interfaces, as a tool of
// the operating system would (the soak runs compare them before and after
// thousands of start and stop clicks).
//
//   procstat NAME     prints "threads T handles H events E" for the one
//                     process whose executable is NAME (lpttest.exe, say):
//                     E of its H handles are events; exit code 1 when none
//                     or several run, or the counts cannot be read
//   procstat NAME --handles
//                     and then one line per open handle, "handle VALUE type
//                     T access A", with " event" after an event's, for
//                     telling what a count above another is made of
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

long CountThreads(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    long n = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        n += entry.th32OwnerProcessID == pid;
    CloseHandle(snapshot);
    return n;
}

// SystemHandleInformation of NtQuerySystemInformation: every open handle of
// every process, one record each.
struct TSystemHandle {
    USHORT ProcessId;
    USHORT BackTraceIndex;
    UCHAR ObjectType;
    UCHAR Flags;
    USHORT Handle;
    PVOID Object;
    ULONG Access;
};
struct TSystemHandles {
    ULONG Count;
    TSystemHandle Handle[1];
};
using TNtQuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG SYSTEM_HANDLE_INFORMATION = 16;
constexpr LONG STATUS_INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);

// The handles of process pid, and how many of them are of the object type
// eventType; -1 when the system's table cannot be read.
long CountHandles(DWORD pid, bool list, UCHAR eventType, long* events) {
    auto query = reinterpret_cast<TNtQuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        LONG status =
            query(SYSTEM_HANDLE_INFORMATION, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == STATUS_INFO_LENGTH_MISMATCH) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0)
            return -1;
        const auto* table = reinterpret_cast<const TSystemHandles*>(buffer.data());
        long n = 0;
        if (events != nullptr)
            *events = 0;
        for (ULONG i = 0; i < table->Count; ++i) {
            const TSystemHandle& handle = table->Handle[i];
            if (handle.ProcessId != pid)
                continue;
            ++n;
            if (events != nullptr && handle.ObjectType == eventType)
                ++*events;
            if (list)
                std::printf("handle 0x%04x type %u access 0x%08lx%s\n", handle.Handle, handle.ObjectType,
                            handle.Access, handle.ObjectType == eventType ? " event" : "");
        }
        return n;
    }
}

// The system's number for the event type: that of an event of our own, found
// in the same table. 0 (no type) when it cannot be told.
UCHAR EventType() {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr)
        return 0;
    auto query = reinterpret_cast<TNtQuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    UCHAR type = 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (LONG status = STATUS_INFO_LENGTH_MISMATCH;
         query != nullptr && status == STATUS_INFO_LENGTH_MISMATCH;) {
        ULONG needed = 0;
        status = query(SYSTEM_HANDLE_INFORMATION, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == STATUS_INFO_LENGTH_MISMATCH) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0)
            break;
        const auto* table = reinterpret_cast<const TSystemHandles*>(buffer.data());
        for (ULONG i = 0; i < table->Count; ++i)
            if (table->Handle[i].ProcessId == static_cast<USHORT>(GetCurrentProcessId()) &&
                table->Handle[i].Handle == static_cast<USHORT>(reinterpret_cast<ULONG_PTR>(event)))
                type = table->Handle[i].ObjectType;
    }
    CloseHandle(event);
    return type;
}

} // namespace

int main(int argc, char** argv) {
    const bool list = argc == 3 && std::strcmp(argv[2], "--handles") == 0;
    if (argc != 2 && !list) {
        std::fprintf(stderr, "usage: procstat NAME [--handles]\n");
        return 2;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        std::printf("error snapshot (%lu)\n", GetLastError());
        return 1;
    }
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    int found = 0;
    DWORD pid = 0, threads = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, argv[1]) == 0) {
            ++found;
            pid = entry.th32ProcessID;
            threads = entry.cntThreads;
        }
    }
    CloseHandle(snapshot);
    if (found != 1) {
        std::printf("error %d processes named %s\n", found, argv[1]);
        return 1;
    }
    (void)threads;
    // Wine's process entry and GetProcessHandleCount give fixed numbers
    // (1 thread, 0 handles); the thread list and the system's handle table
    // give the real ones.
    const UCHAR eventType = EventType();
    long liveThreads = CountThreads(pid);
    long events = 0;
    long handles = CountHandles(pid, false, eventType, &events);
    if (liveThreads < 0 || handles < 0 || eventType == 0) {
        std::printf("error counts of process %lu (%lu)\n", pid, GetLastError());
        return 1;
    }
    std::printf("threads %ld handles %ld events %ld\n", liveThreads, handles, events);
    if (list)
        CountHandles(pid, true, eventType, nullptr);
    return 0;
}
