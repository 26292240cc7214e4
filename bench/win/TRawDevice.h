// The driver device with nothing around it: the floor the pin operations
// are measured against. The port at $378, the simulator's default.
#pragma once

#include <windows.h>

#include "LPTIO.h"

namespace lpt::bench {

class TRawDevice {
public:
    TRawDevice()
        : FDevice(CreateFileA(LPT_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~TRawDevice() {
        if (FDevice != INVALID_HANDLE_VALUE)
            CloseHandle(FDevice);
    }
    TRawDevice(const TRawDevice&) = delete;
    TRawDevice& operator=(const TRawDevice&) = delete;

    bool IsOpen() const { return FDevice != INVALID_HANDLE_VALUE; }

    // One DeviceIoControl each.
    unsigned char Read(unsigned char reg) {
        unsigned char record[2] = {static_cast<unsigned char>(LPT2 | reg), 0};
        DWORD returned = 0;
        DeviceIoControl(FDevice, IOCTL_LPT_READ, record, 2, record, 2, &returned, nullptr);
        return record[1];
    }
    void Write(unsigned char reg, unsigned char value) {
        unsigned char record[2] = {static_cast<unsigned char>(LPT2 | reg), value};
        DWORD returned = 0;
        DeviceIoControl(FDevice, IOCTL_LPT_WRITE, record, 2, record, 2, &returned, nullptr);
    }
    // A toggle's two calls.
    void Toggle(unsigned char reg, unsigned char mask) { Write(reg, Read(reg) ^ mask); }

private:
    HANDLE FDevice;
};

// Seconds on the performance counter, the clock of the simulator's log.
inline double Now() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace lpt::bench
