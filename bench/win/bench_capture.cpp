// The floor of a capture's sample: reads of the data, status and control
// registers of $378 straight on the device, as many as fit in the time, as
// one call of three records and as three calls of one record, in
// alternating rounds.
//
//   bench_capture SECONDS ROUNDS
//
// prints "batch S" and "single S": samples a second, the best round each.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "TRawDevice.h"

namespace {

using lpt::bench::Now;

// Samples a second: sample() called until seconds have passed.
template <class TSample>
double Rate(double seconds, TSample sample) {
    const double start = Now();
    const double end = start + seconds;
    long long n = 0;
    double now = start;
    while (now < end) {
        sample();
        ++n;
        now = Now();
    }
    return static_cast<double>(n) / (now - start);
}

// One call of three read records a sample.
double Batches(HANDLE device, double seconds) {
    return Rate(seconds, [device] {
        unsigned char records[6] = {lpt::LPT2 | lpt::LPT_DATA,    0, lpt::LPT2 | lpt::LPT_STATE, 0,
                                    lpt::LPT2 | lpt::LPT_CONTROL, 0};
        DWORD returned = 0;
        DeviceIoControl(device, IOCTL_LPT_READ, records, 6, records, 6, &returned, nullptr);
    });
}

// Three calls of one read record a sample.
double Singles(HANDLE device, double seconds) {
    return Rate(seconds, [device] {
        for (unsigned char reg : {lpt::LPT_DATA, lpt::LPT_STATE, lpt::LPT_CONTROL}) {
            unsigned char record[2] = {static_cast<unsigned char>(lpt::LPT2 | reg), 0};
            DWORD returned = 0;
            DeviceIoControl(device, IOCTL_LPT_READ, record, 2, record, 2, &returned, nullptr);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    HANDLE device =
        CreateFileA(LPT_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        std::printf("error the device does not open (%lu)\n", GetLastError());
        return 1;
    }
    double batch = 0, single = 0;
    for (int r = 0; r < rounds; ++r) {
        const double b = Batches(device, seconds / 2), s = Singles(device, seconds / 2);
        batch = b > batch ? b : batch;
        single = s > single ? s : single;
    }
    CloseHandle(device);
    std::printf("batch %.0f\nsingle %.0f\n", batch, single);
    return 0;
}
