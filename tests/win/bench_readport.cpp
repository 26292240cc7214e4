// Cost of one ReadPort through the driver device, beside a bare
// DeviceIoControl loop on the same device in the same run. A figure to read,
// not a test: scripts/bench-readport.sh runs it under Wine with the
// simulator beside it.
//
//   bench_readport.exe [CALLS]   (default 20000 per round)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "LPTIO.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename TCall> double MeanMicroseconds(unsigned calls, TCall call) {
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (unsigned i = 0; i < calls; ++i)
        call();
    QueryPerformanceCounter(&stop);
    return Seconds(start, stop, frequency) * 1e6 / calls;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned calls = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 20000;
    if (calls == 0) {
        std::fprintf(stderr, "usage: bench_readport [CALLS]\n");
        return 2;
    }
    lpt::TLptPortConnection connection;
    if (!connection.IsOpen()) {
        std::fprintf(stderr, "bench_readport: no device (error %lu)\n", GetLastError());
        return 1;
    }
    HANDLE device =
        CreateFileA(LPT_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "bench_readport: raw open failed (error %lu)\n", GetLastError());
        return 1;
    }

    volatile unsigned sink = 0;
    auto readPort = [&] { sink = sink + connection.ReadPort(lpt::LPT2, lpt::LPT_DATA); };
    auto rawCall = [&] {
        unsigned char record[2] = {lpt::LPT2 | lpt::LPT_DATA, 0};
        DWORD returned = 0;
        DeviceIoControl(device, IOCTL_LPT_READ, record, 2, record, 2, &returned, nullptr);
        sink = sink + record[1];
    };

    MeanMicroseconds(calls / 10 + 1, rawCall); // warm-up
    // Alternating rounds, so that a busy moment of the machine shows as one
    // odd round rather than as a difference between the two loops.
    const int ROUNDS = 3;
    std::printf("calls per round: %u; %d rounds each, alternating\n", calls, ROUNDS);
    double readMean = 0, rawMean = 0, readBest = 1e30, rawBest = 1e30;
    for (int round = 1; round <= ROUNDS; ++round) {
        const double raw = MeanMicroseconds(calls, rawCall);
        const double read = MeanMicroseconds(calls, readPort);
        std::printf("round %d: raw DeviceIoControl %8.1f us/call   ReadPort %8.1f us/call\n", round, raw,
                    read);
        rawMean += raw / ROUNDS;
        readMean += read / ROUNDS;
        rawBest = std::min(rawBest, raw);
        readBest = std::min(readBest, read);
    }
    std::printf("mean:    raw DeviceIoControl %8.1f us/call   ReadPort %8.1f us/call\n", rawMean, readMean);
    std::printf("best:    raw DeviceIoControl %8.1f us/call   ReadPort %8.1f us/call\n", rawBest, readBest);
    CloseHandle(device);
    return 0;
}
