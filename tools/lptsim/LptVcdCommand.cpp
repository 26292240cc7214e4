#include "LptVcdCommand.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LptVcd.h"

namespace lptsim {

namespace {

int Failed(const char* what) {
    std::fprintf(stderr, "lptsim: vcd: %s: error %lu\n", what, GetLastError());
    return 1;
}

} // namespace

int DumpVcd(lpt::TSimControl& control, unsigned long long from, const char* path) {
    // The whole kept log, so that entries before `from` tell the levels the
    // dump starts with.
    TVcdLog log;
    const bool read =
        control.ReadLog(0, [&](const LPTSIM_LOG_HEADER& h, const std::vector<LPTSIM_LOG_ENTRY>& page) {
            log.Add(h, page.data(), static_cast<unsigned>(page.size()));
        });
    if (!read)
        return Failed("log");
    // The registers now, for those the log never touched.
    LPTSIM_STATE state{};
    if (!control.State(state))
        return Failed("state");
    std::array<TVcdRegisters, LPTSIM_PORT_COUNT> current;
    for (int i = 0; i < LPTSIM_PORT_COUNT; ++i)
        current[i] = {state.Port[i].Data, state.Port[i].Status, state.Port[i].Control};

    const std::string text = WriteVcd(log, from, current);

    std::FILE* out = stdout;
    if (path) {
        out = std::fopen(path, "wb");
        if (!out)
            return Failed(path);
    } else {
        // Plain line feeds, as the file gets them.
        _setmode(_fileno(stdout), _O_BINARY);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool closed = path ? std::fclose(out) == 0 : std::fflush(out) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "lptsim: vcd: writing %s failed\n", path ? path : "standard output");
        return 1;
    }
    return 0;
}

} // namespace lptsim
