// A run of lptctl: the session (one connection, one port) and the commands
// it runs over it.
#include <optional>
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
    lpt::TLptConnectionOptions options;
    // A port named is told by its own registers: no other port is written.
    options.Probe = !FHasPort;
    // The service manager drops a registration marked for deletion once
    // the driver stops, so nothing is left however the run ends: killed,
    // its console closed, a logoff.
    options.DeleteRegistrationAfterStart = true;
    FConnection = std::make_unique<lpt::TLptPortConnection>(FWatch, FLog, options);
    std::optional<TCtlResult> failure;
    if (!FConnection->IsOpen()) {
        // Nothing may reach the system between the failed open and this read.
        const std::uint32_t error = FOs.GetLastError();
        failure = Failed("the port driver's device \\\\.\\LptAccessAgent cannot be opened", error);
    }
    if (FConnection->RegistrationDeleteFailed()) {
        const TCtlResult kept = Failed(std::string("the registration of the service ") +
                                           lpt::LPT_SERVICE_NAME + " this run made cannot be deleted",
                                       FConnection->RegistrationDeleteError());
        failure = failure ? TCtlResult{CTL_FAILED, failure->Message + "; " + kept.Message} : kept;
    }
    if (failure)
        return *failure;
    // The only transfers of the construction are its start-up probe's.
    FProbeError = FWatch.TakeFirstError();
    FPins.SetConnection(FConnection.get());
    return {};
}

TCtlResult TCtlSession::OutputFailed() {
    const std::uint32_t error = FHost.OutputError();
    if (error == 0)
        return {CTL_FAILED, "standard output cannot be written"};
    return Failed("standard output cannot be written", error);
}

TCtlResult TCtlSession::ProbedPorts(std::vector<lpt::TPortText>& ports) {
    if (FProbeError != 0)
        return Failed("the start-up probe of the ports", FProbeError);
    const bool present[] = {FConnection->Lpt1Present(), FConnection->Lpt2Present(),
                            FConnection->Lpt3Present()};
    ports.clear();
    for (std::size_t i = 0; i < lpt::PORT_TEXTS.size(); ++i)
        if (present[i])
            ports.push_back(lpt::PORT_TEXTS[i]);
    return {};
}

// An absent port reads $FF from all three registers, as an open bus does;
// a present one rarely does, so a register that reads otherwise tells the
// port is there without a write. Only a port that reads $FF throughout is
// probed, that one alone.
TCtlResult TCtlSession::TellNamedPort() {
    static constexpr const char* NAMES[] = {"data", "status", "control"};
    for (std::uint8_t reg : {lpt::LPT_DATA, lpt::LPT_STATE, lpt::LPT_CONTROL}) {
        std::uint8_t value = 0;
        if (!FConnection->ReadPort(FPort, reg, value))
            return Failed(std::string("reading the ") + NAMES[reg] + " register of " + PortText(),
                          FConnection->LastError());
        if (value != 0xFF)
            return {};
    }
    FWatch.TakeFirstError();
    const bool present = FConnection->IsPortPresent(FPort);
    if (const std::uint32_t error = FWatch.TakeFirstError())
        return Failed("the probe of " + PortText(), error);
    if (present)
        return {};
    FPortRefused =
        TCtlResult{CTL_FAILED, "port " + PortText() +
                                   " is absent: its registers read $FF, and its data register keeps "
                                   "nothing written to it"};
    return *FPortRefused;
}

TCtlResult TCtlSession::ChoosePort() {
    if (FPortRefused)
        return *FPortRefused;
    if (FPortChosen)
        return {};
    if (FHasPort) {
        TCtlResult told = TellNamedPort();
        if (told.Code != CTL_DONE)
            return told;
    } else {
        std::vector<lpt::TPortText> present;
        TCtlResult probed = ProbedPorts(present);
        if (probed.Code != CTL_DONE)
            return probed;
        if (present.empty()) {
            FPortRefused = TCtlResult{
                CTL_FAILED,
                "no parallel port answers the start-up probe ($3BC, $378, $278); name one with --port"};
            return *FPortRefused;
        }
        FPort = present.front().Port;
    }
    FPortChosen = true;
    FPins.SetSelectorText(PortText());
    Note("ctl: port " + PortText());
    return {};
}

TCtlResult TCtlSession::Run(const TCtlCommand& command) {
    const TCtlCommandRow& row = CtlCommandRow(command.Kind);
    if (row.Reach == TCtlReach::Port) {
        TCtlResult chosen = ChoosePort();
        if (chosen.Code != CTL_DONE)
            return chosen;
    }
    TCtlResult result = row.Act(*this, command);
    FOut.flush();
    if (!FOut && result.Code == CTL_DONE)
        return OutputFailed();
    return result;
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
        if (CtlCommandRow(command.Kind).Reach != TCtlReach::Nothing)
            result = session.Open();
        if (result.Code == CTL_DONE)
            result = session.Run(command);
    }
    out.flush();
    if (!result.Message.empty())
        err << "lptctl: " << result.Message << '\n';
    return result.Code;
}

} // namespace ctl
