// The state a connection's construction fixed, which it keeps to itself:
// the tests read it here, natively and under Wine.
#pragma once

#include <string>

#include "LPTIO.h"

namespace lpt {

struct TLptPortConnectionTestAccess {
    static THandle Handle(const TLptPortConnection& connection) { return connection.FHandle; }
    static bool IsNT(const TLptPortConnection& connection) { return connection.FIsNT; }
    static bool ServiceStarted(const TLptPortConnection& connection) { return connection.FServiceStarted; }
    // The registration came from this connection, so it is the one to delete.
    static bool ServiceCreatedHere(const TLptPortConnection& connection) {
        return connection.FServiceCreated;
    }
    static TModule AdvApi(const TLptPortConnection& connection) { return connection.FAdvApi; }
    static const std::string& DriverPath(const TLptPortConnection& connection) {
        return connection.FDriverPath;
    }
};

} // namespace lpt
