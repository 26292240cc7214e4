// The floor of a toggle step: COUNT raw toggles of pin 2 ($378 data bit 0),
// each a raw read and a raw write, one after another, then the end. Timed
// from the simulator's log like lptctl's steps, so both stand on one clock.
//
//   bench_toggles.exe COUNT
#include <cstdio>
#include <cstdlib>

#include "TRawDevice.h"

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_toggles COUNT\n");
        return 2;
    }
    lpt::bench::TRawDevice raw;
    if (!raw.IsOpen()) {
        std::fprintf(stderr, "bench_toggles: no device (error %lu)\n", GetLastError());
        return 1;
    }
    for (long i = 0; i < count; ++i)
        raw.Toggle(lpt::LPT_DATA, 0x01);
    return 0;
}
