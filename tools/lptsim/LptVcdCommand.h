// lptsim vcd: the simulator's log, read through the control channel, as a
// Value Change Dump (LptVcd.h).
#pragma once

#include "TSimControl.h"

namespace lptsim {

// Dumps the kept log from entry `from` (counted since the last clear, as
// lptsim log counts) to the file at path, or to standard output for null.
// 0 done; 1 the channel or the file failed, with a line on standard error.
int DumpVcd(lpt::TSimControl& control, unsigned long long from, const char* path);

} // namespace lptsim
