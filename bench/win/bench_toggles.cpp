// The floor of a toggle step: COUNT raw toggles of pin 2 ($378 data bit 0),
// each a raw read and a raw write, one after another, then the end. Timed
// from the simulator's log like lptctl's steps, so both stand on one clock.
// With "writes", the floor of a write step: COUNT raw writes of the data
// register, $01 and $00 in turn, no read.
//
//   bench_toggles.exe COUNT [writes]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TRawDevice.h"

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_toggles COUNT [writes]\n");
        return 2;
    }
    lpt::bench::TRawDevice raw;
    if (!raw.IsOpen()) {
        std::fprintf(stderr, "bench_toggles: no device (error %lu)\n", GetLastError());
        return 1;
    }
    const bool writes = argc > 2 && std::strcmp(argv[2], "writes") == 0;
    for (long i = 0; i < count; ++i) {
        if (writes)
            raw.Write(lpt::LPT_DATA, static_cast<unsigned char>(~i & 1));
        else
            raw.Toggle(lpt::LPT_DATA, 0x01);
    }
    return 0;
}
