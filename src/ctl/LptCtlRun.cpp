// A run of lptctl: the session (one connection, one port) and the commands
// it runs over it.
#include <vector>

#include "LPTIO.h"
#include "LptCtl.h"
#include "LptCtlSession.h"
#include "Pins.h"

namespace ctl {

std::string CtlPortText(std::uint8_t port) {
    for (const lpt::TPortText& entry : lpt::PORT_TEXTS)
        if (entry.Port == port)
            return std::string(entry.Text);
    return "?";
}

TCtlSession::TCtlSession(const TCtlCommand& top, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log,
                         std::ostream& out)
    : FOs(os), FHost(host), FLog(log), FOut(out), FJson(top.Json), FHasPort(top.HasPort),
      FPort(top.HasPort ? top.Port : lpt::LPT3) {}

TCtlSession::~TCtlSession() {
    FPins.Shutdown();
    FConnection.reset();
}

std::string TCtlSession::PortText() const {
    return CtlPortText(FPort);
}

void TCtlSession::Note(const std::string& line) {
    if (FLog != nullptr)
        FLog->Write(line);
}

TCtlResult TCtlSession::Failed(const std::string& what, std::uint32_t error) {
    Note("ctl: " + what + ", error " + std::to_string(error));
    return {CTL_FAILED, what + ": error " + std::to_string(error) + ": " + FHost.ErrorText(error)};
}

bool TCtlSession::Read(std::uint8_t reg, std::uint8_t& value, TCtlResult& failure) {
    if (FConnection->ReadPort(FPort, reg, value))
        return true;
    static constexpr const char* NAMES[] = {"data", "status", "control"};
    failure = Failed(std::string("reading the ") + NAMES[reg] + " register of " + PortText(),
                     FConnection->LastError());
    return false;
}

TCtlResult TCtlSession::Open() {
    FConnection = std::make_unique<lpt::TLptPortConnection>(FOs, FLog);
    if (!FConnection->IsOpen()) {
        // Nothing may reach the system between the failed open and this read.
        const std::uint32_t error = FOs.GetLastError();
        return Failed("the port driver's device \\\\.\\LptAccessAgent cannot be opened", error);
    }
    FPins.SetConnection(FConnection.get());
    return {};
}

TCtlResult TCtlSession::ChoosePort() {
    if (FPortChosen)
        return {};
    if (!FHasPort) {
        const std::vector<lpt::TPortText> present = lpt::PresentPorts(*FConnection);
        if (present.empty())
            return {CTL_FAILED,
                    "no parallel port answers the probe ($3BC, $378, $278); name one with --port"};
        FPort = present.front().Port;
    }
    FPortChosen = true;
    FPins.SetSelectorText(PortText());
    Note("ctl: port " + PortText());
    return {};
}

TCtlResult TCtlSession::Run(const TCtlCommand& command) {
    const TCtlCommandRow& row = CtlCommandRow(command.Kind);
    if (row.NeedsPort) {
        TCtlResult chosen = ChoosePort();
        if (chosen.Code != CTL_DONE)
            return chosen;
    }
    return row.Act(*this, command);
}

int RunCtl(const TCtlCommand& command, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log, std::ostream& out,
           std::ostream& err) {
    if (command.Kind == TCtlCommandKind::Help) {
        out << CtlHelp();
        return CTL_DONE;
    }
    TCtlResult result;
    {
        TCtlSession session(command, os, host, log, out);
        result = session.Open();
        if (result.Code == CTL_DONE)
            result = session.Run(command);
    }
    out.flush();
    if (result.Code != CTL_DONE)
        err << "lptctl: " << result.Message << '\n';
    return result.Code;
}

} // namespace ctl
