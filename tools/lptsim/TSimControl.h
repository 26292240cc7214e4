// A client of the simulator's control channel (\\.\LptSimControl) for the
// programs beside the simulator: lptsim.exe, the Wine tests, the e2e
// watcher. Calls report through BOOL and the thread's last error, as the
// channel does; what a failure means is up to the caller.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

#include "lptsimctl.h"

namespace lpt {

// The simulator's presence at its next load: HKLM\SOFTWARE\LptSim, value
// Ports. A 32-bit program on 64-bit Windows has a registry view of its own
// under SOFTWARE, while the 64-bit driver reads the system's, so every
// program beside the simulator reads and writes that one. Both answer with
// the registry's error code.
constexpr const char* LPTSIM_PORTS_KEY = "SOFTWARE\\LptSim";
constexpr const char* LPTSIM_PORTS_VALUE = "Ports";

inline LONG SaveSimulatorPorts(DWORD ports) {
    HKEY key;
    LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, LPTSIM_PORTS_KEY, 0, nullptr, 0,
                             KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (r == ERROR_SUCCESS) {
        r = RegSetValueExA(key, LPTSIM_PORTS_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ports),
                           sizeof(ports));
        RegCloseKey(key);
    }
    return r;
}

inline LONG LoadSimulatorPorts(DWORD& ports) {
    HKEY key;
    LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, LPTSIM_PORTS_KEY, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
    if (r == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof(ports);
        r = RegQueryValueExA(key, LPTSIM_PORTS_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&ports), &size);
        if (r == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(ports)))
            r = ERROR_INVALID_DATA;
        RegCloseKey(key);
    }
    return r;
}

// Back to the default presence at the next load (only $378).
inline LONG ForgetSimulatorPorts() {
    HKEY key;
    LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, LPTSIM_PORTS_KEY, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
    if (r == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (r == ERROR_SUCCESS) {
        r = RegDeleteValueA(key, LPTSIM_PORTS_VALUE);
        RegCloseKey(key);
    }
    return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
}

class TSimControl {
public:
    TSimControl()
        : FHandle(CreateFileA(LPTSIM_CONTROL_NAME, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~TSimControl() {
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }
    TSimControl(const TSimControl&) = delete;
    TSimControl& operator=(const TSimControl&) = delete;

    // False when the simulator is not loaded; GetLastError right after the
    // construction tells why.
    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }

    bool Call(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned = nullptr) {
        DWORD n = 0;
        BOOL ok = DeviceIoControl(FHandle, code, const_cast<void*>(in), inSize, out, outSize, &n, nullptr);
        if (returned)
            *returned = n;
        return ok != FALSE;
    }

    bool State(LPTSIM_STATE& state) {
        DWORD returned = 0;
        return Call(IOCTL_LPTSIM_GET_STATE, nullptr, 0, &state, sizeof(state), &returned) &&
               returned == sizeof(state);
    }

    // The log from entry `from` on, one page at a time: visit(header, entries)
    // for each page the channel returns, until the newest entry. The channel
    // hands out at most what fits in one buffer, so a long log takes several
    // calls; an empty log is still one page, with its header.
    template <typename TVisit> bool ReadLog(unsigned long long from, TVisit visit) {
        std::vector<unsigned char> buffer(sizeof(LPTSIM_LOG_HEADER) + LOG_PAGE * sizeof(LPTSIM_LOG_ENTRY));
        std::vector<LPTSIM_LOG_ENTRY> entries;
        for (;;) {
            if (!Call(IOCTL_LPTSIM_READ_LOG, &from, sizeof(from), buffer.data(),
                      static_cast<DWORD>(buffer.size())))
                return false;
            LPTSIM_LOG_HEADER h;
            std::memcpy(&h, buffer.data(), sizeof(h));
            if (h.Count > LOG_PAGE) {
                SetLastError(ERROR_INVALID_DATA);
                return false;
            }
            entries.resize(h.Count);
            if (h.Count)
                std::memcpy(entries.data(), buffer.data() + sizeof(h), h.Count * sizeof(LPTSIM_LOG_ENTRY));
            visit(h, entries);
            from = h.First + h.Count;
            if (h.Count == 0 || from >= h.Total)
                return true;
        }
    }

private:
    static constexpr DWORD LOG_PAGE = 4096;
    HANDLE FHandle;
};

} // namespace lpt
