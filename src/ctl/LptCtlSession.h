// One connection and the port it drives, shared by every command of a run:
// what the commands of CtlCommands.cpp act through.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "LPTIO.h"
#include "LptCtl.h"
#include "Pins.h"

namespace ctl {

class TCtlSession {
public:
    // top is the command line: its --port and --json hold for every
    // command of the session.
    TCtlSession(const TCtlCommand& top, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log,
                std::ostream& out);
    // No transfer after the connection goes.
    ~TCtlSession();
    TCtlSession(const TCtlSession&) = delete;
    TCtlSession& operator=(const TCtlSession&) = delete;

    // Builds the connection as the window does.
    TCtlResult Open();
    // One command over the connection, the port chosen first.
    TCtlResult Run(const TCtlCommand& command);

    // ---- for the commands ----
    TCtlHost& Host() { return FHost; }
    std::ostream& Out() { return FOut; }
    bool Json() const { return FJson; }
    lpt::TLptPortConnection& Connection() { return *FConnection; }
    lpt::TPinControl& Pins() { return FPins; }
    std::uint8_t Port() const { return FPort; }
    std::string PortText() const;
    void Note(const std::string& line);
    // The failure of what, with the system's error number and text.
    TCtlResult Failed(const std::string& what, std::uint32_t error);
    // A register of the port; false with failure filled in when the read fails.
    bool Read(std::uint8_t reg, std::uint8_t& value, TCtlResult& failure);

private:
    TCtlResult ChoosePort();

    lpt::TOsApi& FOs;
    TCtlHost& FHost;
    lpt::TDiagLog* FLog;
    std::ostream& FOut;
    const bool FJson;
    const bool FHasPort;
    std::uint8_t FPort;
    bool FPortChosen = false;
    // The window's pin operations, here without workers: the same toggle
    // and its lock, on the port the session chose.
    lpt::TPinControl FPins{lpt::PortableWait()};
    std::unique_ptr<lpt::TLptPortConnection> FConnection;
};

// The port's text, "$378".
std::string CtlPortText(std::uint8_t port);

} // namespace ctl
