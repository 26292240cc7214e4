// lptctl check: is this driver and this port sound? The driver's protocol
// checked on the named port, and with a loopback plug every line of it.
#pragma once

#include "LptCtl.h"

namespace ctl {

class TCtlSession;

// Reads check's words and options into the command; throws TCtlUsageError.
void ReadCheck(const TCtlWords& words, TCtlCommand& command);
// Runs the check on the session's port; its registers as it found them at
// the end, however it ends.
TCtlResult ActCheck(TCtlSession& session, const TCtlCommand& command);

} // namespace ctl
