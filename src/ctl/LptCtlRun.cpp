// A run of lptctl: the session (one connection, one port) and the commands
// it runs over it.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "BatchProbe.h"
#include "LPTIO.h"
#include "LptCtl.h"
#include "LptCtlScript.h"
#include "LptCtlSession.h"
#include "TDiagLog.h"
#include "LptCtlText.h"
#include "LptCtlWords.h"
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
      FPort(top.HasPort ? top.Port : lpt::LPT3), FVcdPath(top.VcdPath),
      FCaptureSteps(top.Kind == TCtlCommandKind::Run), FEveryMs(top.EveryMs) {}

TCtlSession::~TCtlSession() {
    EndCapture();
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

const char* CtlRegisterName(std::uint8_t reg) {
    return reg == lpt::LPT_DATA ? "data" : reg == lpt::LPT_STATE ? "status" : "control";
}

bool TCtlSession::Read(std::uint8_t reg, std::uint8_t& value, TCtlResult& failure) {
    if (FConnection->ReadPort(FPort, reg, value))
        return true;
    failure = Failed(std::string("reading the ") + CtlRegisterName(reg) + " register of " + PortText(),
                     FConnection->LastError());
    return false;
}

TCtlResult TCtlSession::Open() {
    // A capture that cannot be written is known before the driver is
    // touched.
    if (!FVcdPath.empty()) {
        std::uint32_t error = 0;
        FVcdFile = FHost.CreateOutputFile(FVcdPath, error);
        // The system has no fitting text for the refusal of a device.
        if (!FVcdFile && error == lpt::LOG_NOT_A_DISK_FILE) {
            Note("ctl: the capture file " + FVcdPath + " names a device, error " + std::to_string(error));
            return {CTL_FAILED, "the capture file " + FVcdPath + " cannot be made: error " +
                                    std::to_string(error) + ": " + CTL_NOT_A_DISK_FILE_TEXT};
        }
        if (!FVcdFile)
            return Failed("the capture file " + FVcdPath + " cannot be made", error);
    }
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
    // The capture begins at once, on the port it records.
    if (FVcdFile)
        return ChoosePort();
    return {};
}

TCtlResult TCtlSession::BeginCapture() {
    // The byte count does not show a batch served in part: the probe's
    // reads with value bytes no register holds do, before the capture
    // records anything.
    // A register that changes between the probe's single reads and its
    // batch (a wave of another program on the data lines) makes a whole
    // batch look served out of place: up to three tries, and a batch is
    // used only when one of them finds every record done with its own
    // register's value, which no driver that leaves records undone or
    // answers them from elsewhere gives.
    for (int attempt = 0; attempt < 3 && !FBatchWhole; ++attempt) {
        const lpt::TBatchProbe probe = lpt::ProbeBatchReads(*FConnection, FPort);
        FBatchWhole = probe.Service == lpt::TBatchService::Whole;
        Note("ctl: " + probe.Text);
        if (probe.Service == lpt::TBatchService::Refused || probe.Service == lpt::TBatchService::Unjudged)
            break;
    }
    const unsigned base = ::LptIoAddressOf(static_cast<std::uint8_t>(FPort | lpt::LPT_DATA));
    const std::string how = FBatchWhole ? "a sample is one call of three read records (data, status, "
                                          "control): the driver serves a batch whole"
                                        : "a sample is three calls of one read record each (data, status, "
                                          "control), one after the other";
    FCapture = std::make_unique<TCtlCapture>(FHost, std::move(FVcdFile), base, FCaptureSteps, how);
    Note("ctl: capture of " + PortText() + " to " + FVcdPath + ": " + how);
    FWatch.SetCapture(FCapture.get());
    std::uint8_t values[3] = {};
    TCtlResult failure;
    const bool sampled = Sample(values, failure);
    FCapture->Begin();
    return sampled ? TCtlResult{} : failure;
}

bool TCtlSession::Sample(std::uint8_t (&values)[3], TCtlResult& failure) {
    ++FSamples;
    if (FBatchWhole) {
        lpt::TPortTransfer batch[3] = {{static_cast<std::uint8_t>(FPort | lpt::LPT_DATA), 0},
                                       {static_cast<std::uint8_t>(FPort | lpt::LPT_STATE), 0},
                                       {static_cast<std::uint8_t>(FPort | lpt::LPT_CONTROL), 0}};
        if (!FConnection->ReadPorts(batch, 3)) {
            failure = Failed("reading the registers of " + PortText(), FConnection->LastError());
            return false;
        }
        for (int i = 0; i < 3; ++i)
            values[i] = batch[i].Value;
        return true;
    }
    for (std::uint8_t reg : {lpt::LPT_DATA, lpt::LPT_STATE, lpt::LPT_CONTROL})
        if (!Read(reg, values[reg], failure))
            return false;
    return true;
}

TCtlResult TCtlSession::CaptureFailed(std::uint32_t error) {
    return Failed("the capture file " + FVcdPath + " cannot be written", error);
}

TCtlResult TCtlSession::BeforeWait(std::uint32_t ms) {
    std::uint32_t error = 0;
    if (FCapture && !FCapture->WriteOut(std::uint64_t(ms) * 1000, error))
        return CaptureFailed(error);
    return {};
}

TCtlResult TCtlSession::CaptureWait(std::uint32_t ms, bool& waited) {
    lpt::TInterruptibleWait& wait = FHost.Wait();
    if (!Capturing()) {
        waited = wait.Wait(ms);
        return {};
    }
    // Each piece waits at most up to the deadline, and no sample is taken
    // once it has passed: the wait ends when it would have without them.
    TCtlElapsed elapsed(FHost);
    const std::uint64_t limit = std::uint64_t(ms) * 1000;
    waited = false;
    for (;;) {
        const std::uint64_t now = elapsed.Us();
        if (now >= limit)
            break;
        const std::uint64_t left = limit - now;
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(FEveryMs, left / 1000));
        if (TCtlResult out = BeforeWait(piece); out.Code != CTL_DONE)
            return out;
        if (!wait.Wait(piece))
            return {};
        // Under a millisecond is left for the wait alone.
        if (left < 1000 || elapsed.Us() >= limit)
            continue;
        std::uint8_t values[3] = {};
        TCtlResult failure;
        if (!Sample(values, failure))
            return failure;
    }
    waited = true;
    return {};
}

void TCtlSession::Step(std::size_t line) {
    if (Capturing())
        FCapture->Step(line);
}

TCtlResult TCtlSession::EndCapture() {
    if (!FCapture)
        return {};
    FWatch.SetCapture(nullptr);
    std::uint32_t error = 0;
    const std::uint64_t us = FCapture->LastSeen();
    const bool written = FCapture->End(error);
    FCapture.reset();
    // The rate the capture saw the inputs at: what a pulse must outlast.
    char rate[96];
    std::snprintf(rate, sizeof rate, "%llu samples in %llu.%06llu s",
                  static_cast<unsigned long long>(FSamples), static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    Note("ctl: capture ended: " + std::string(rate) + (written ? "" : ", the file not complete"));
    if (!written)
        return CaptureFailed(error);
    // What the picture can show: a pulse shorter than a sample may not.
    std::string told = "the capture of " + PortText() + " in " + FVcdPath + ": " + rate;
    if (FSamples > 1 && us > 0) {
        std::snprintf(rate, sizeof rate, ", a sample every %.1f us on average",
                      static_cast<double>(us) / static_cast<double>(FSamples - 1));
        told += rate;
    }
    return {CTL_DONE, told};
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
    for (std::uint8_t reg : {lpt::LPT_DATA, lpt::LPT_STATE, lpt::LPT_CONTROL}) {
        std::uint8_t value = 0;
        TCtlResult failure;
        if (!Read(reg, value, failure))
            return failure;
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
    if (FVcdFile)
        return BeginCapture();
    return {};
}

TCtlResult TCtlSession::Run(const TCtlCommand& command) {
    const TCtlCommandRow& row = CtlCommandRow(command.Kind);
    if (row.Reach == TCtlReach::Port) {
        TCtlResult chosen = ChoosePort();
        if (chosen.Code != CTL_DONE)
            return chosen;
    }
    TCtlResult result;
    // The period before the command's first transfer: its first taking
    // loads winmm (some 50 ms under Wine), which would lengthen the first
    // level of a pulse or the first half-period of a wave.
    if (row.Waits) {
        TCtlFinePeriod finePeriod(FHost);
        result = row.Act(*this, command);
    } else {
        result = row.Act(*this, command);
    }
    // A run's capture: the port as each line leaves it.
    if (FCaptureSteps && Capturing() && result.Code == CTL_DONE && !result.Cut) {
        std::uint8_t values[3] = {};
        TCtlResult failure;
        if (!Sample(values, failure))
            result = failure;
    }
    FOut.flush();
    if (!FOut && result.Code == CTL_DONE)
        return OutputFailed();
    return result;
}

namespace {

// A run of lptctl run: its lines over one session, a status line after
// each.
class TCtlScriptRun {
public:
    TCtlScriptRun(const TCtlCommand& run, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log,
                  std::ostream& out, std::ostream& err)
        : FRun(run), FHost(host), FOut(out), FErr(err), FSession(run, os, host, log, out) {}

    int Run() {
        // The first taking of the fine period loads the system's timer
        // library (some 30 ms under Wine): taken and given back once before
        // the first line, so that it lengthens no step of the test.
        FHost.HoldFinePeriod();
        FHost.ReleaseFinePeriod();
        const int code = FRun.RunFile.empty() ? FromInput() : FromFile();
        const TCtlResult ended = FSession.EndCapture();
        if (!ended.Message.empty())
            FErr << "lptctl: " << CtlOneLine(ended.Message) << '\n';
        if (ended.Code == CTL_DONE)
            return code;
        return CtlWorseCode(code, ended.Code);
    }

private:
    // Checked whole before the connection is made: a bad line anywhere
    // runs nothing.
    int FromFile() {
        std::string text;
        std::uint32_t error = 0;
        if (!FHost.ReadFile(FRun.RunFile, text, error)) {
            Fail(0, CTL_FAILED,
                 "the run's file " + FRun.RunFile + " cannot be read: error " + std::to_string(error) + ": " +
                     FHost.ErrorText(error));
            return CTL_FAILED;
        }
        std::vector<std::pair<TCtlScriptLine, TCtlCommand>> commands;
        bool bad = false;
        for (TCtlScriptLine& line : CtlScriptLines(text)) {
            TCtlCommand command;
            if (Read(line, command))
                commands.emplace_back(std::move(line), command);
            else
                bad = true;
        }
        if (bad)
            return FOutputFailed ? CTL_FAILED : CTL_USAGE;
        if (!Open())
            return CTL_FAILED;
        int worst = CTL_DONE;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (FHost.Interrupted())
                return Stopped(i == 0 ? 0 : commands[i - 1].first.Number);
            if (const std::optional<int> end = Step(commands[i].first, commands[i].second, worst))
                return *end;
        }
        return worst;
    }

    // Each line run as it comes: the connection is made before the first
    // one is read.
    int FromInput() {
        if (!Open())
            return CTL_FAILED;
        TCtlScriptLines lines(FHost.InputIsConsole());
        int worst = CTL_DONE;
        std::size_t last = 0;
        for (;;) {
            for (TCtlScriptLine line; lines.Next(line);) {
                if (FHost.Interrupted())
                    return Stopped(last);
                TCtlCommand command;
                if (!Read(line, command)) {
                    if (FOutputFailed)
                        return CTL_FAILED;
                    if (!FRun.KeepGoing)
                        return CTL_USAGE;
                    worst = CtlWorseCode(worst, CTL_USAGE);
                } else if (const std::optional<int> end = Step(line, command, worst)) {
                    return *end;
                }
                last = line.Number;
            }
            if (lines.Ended())
                return worst;
            if (FHost.Interrupted())
                return Stopped(last);
            std::string piece;
            std::uint32_t error = 0;
            switch (FHost.ReadInput(piece, error)) {
            case TCtlInput::Data:
                lines.Feed(piece);
                break;
            case TCtlInput::End:
                lines.Finish();
                break;
            case TCtlInput::Interrupted:
                return Stopped(last);
            case TCtlInput::Failed:
                Fail(lines.LineNumber(), CTL_FAILED,
                     "standard input cannot be read: error " + std::to_string(error) + ": " +
                         FHost.ErrorText(error));
                return CTL_FAILED;
            }
        }
    }

    bool Open() {
        const TCtlResult opened = FSession.Open();
        if (opened.Code != CTL_DONE) {
            Fail(0, opened.Code, opened.Message);
            return false;
        }
        return Status(0, CTL_DONE, "");
    }

    // The line's words as a command; a bad line has its status told.
    bool Read(const TCtlScriptLine& line, TCtlCommand& command) {
        try {
            if (line.TooLong)
                CtlUsage("longer than " + std::to_string(CTL_MAX_LINE) + " bytes");
            command = ParseCtlRunLine(line.Words, FRun);
            return true;
        } catch (const TCtlUsageError& e) {
            Fail(line.Number, CTL_USAGE, e.Message);
            return false;
        }
    }

    // Runs one line; the run's exit code when the run ends with it.
    std::optional<int> Step(const TCtlScriptLine& line, const TCtlCommand& command, int& worst) {
        const std::size_t number = line.Number;
        std::string words;
        for (const std::string& word : line.Words)
            words += " " + word;
        FSession.Note("ctl: line " + std::to_string(number) + ":" + CtlOneLine(words));
        FSession.Step(number);
        const TCtlResult result = FSession.Run(command);
        FSession.Note("ctl: line " + std::to_string(number) + ": exit code " +
                      std::to_string(result.Cut ? CTL_INTERRUPTED : result.Code));
        if (result.Cut) {
            Fail(number, CTL_INTERRUPTED, result.Message.empty() ? "stopped by Ctrl+C" : result.Message);
            return CTL_INTERRUPTED;
        }
        if (result.Code != CTL_DONE) {
            Fail(number, result.Code, result.Message);
            if (FOutputFailed || !FRun.KeepGoing)
                return FOutputFailed ? CTL_FAILED : result.Code;
            worst = CtlWorseCode(worst, result.Code);
            return std::nullopt;
        }
        if (!result.Message.empty())
            FErr << "lptctl: line " << number << ": " << CtlOneLine(result.Message) << '\n';
        if (!Status(number, CTL_DONE, ""))
            return CTL_FAILED;
        return std::nullopt;
    }

    // Ctrl+C came between two lines.
    int Stopped(std::size_t after) {
        FErr << "lptctl: the run stopped by Ctrl+C after line " << after << '\n';
        return CTL_INTERRUPTED;
    }

    // A failure on standard error and in the line's status.
    void Fail(std::size_t number, int code, const std::string& message) {
        const std::string text = CtlOneLine(message);
        FErr << "lptctl: " << (number != 0 ? "line " + std::to_string(number) + ": " : "") << text << '\n';
        Status(number, code, text);
    }

    // The status line, flushed; false, the run's end told, when standard
    // output takes it no more.
    bool Status(std::size_t number, int code, const std::string& message) {
        if (FOutputFailed)
            return false;
        // A command's own output failed first, and its failure said so.
        const bool told = !FOut;
        if (FRun.Json) {
            FOut << "{\"line\":" << number << ",\"code\":" << code;
            if (!message.empty())
                FOut << ",\"error\":" << CtlJsonString(message);
            FOut << "}\n";
        } else {
            FOut << '@' << number << ' ' << code;
            if (!message.empty())
                FOut << ' ' << message;
            FOut << '\n';
        }
        if (FOut.flush())
            return true;
        FOutputFailed = true;
        if (!told)
            FErr << "lptctl: " << FSession.OutputFailed().Message << '\n';
        return false;
    }

    const TCtlCommand& FRun;
    TCtlHost& FHost;
    std::ostream& FOut;
    std::ostream& FErr;
    TCtlSession FSession;
    bool FOutputFailed = false;
};

} // namespace

int RunCtl(const TCtlCommand& command, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log, std::ostream& out,
           std::ostream& err) {
    if (command.Kind == TCtlCommandKind::Help) {
        out << CtlHelp();
        return CTL_DONE;
    }
    if (command.Kind == TCtlCommandKind::Run) {
        int code = CTL_FAILED;
        {
            TCtlScriptRun run(command, os, host, log, out, err);
            code = run.Run();
        }
        if (log != nullptr)
            log->Write("ctl: run ended, exit code " + std::to_string(code));
        return code;
    }
    TCtlResult result;
    {
        TCtlSession session(command, os, host, log, out);
        if (CtlCommandRow(command.Kind).Reach != TCtlReach::Nothing)
            result = session.Open();
        if (result.Code == CTL_DONE)
            result = session.Run(command);
        const TCtlResult ended = session.EndCapture();
        if (result.Code == CTL_DONE && (ended.Code != CTL_DONE || result.Message.empty()))
            result = {ended.Code, ended.Message, result.Cut};
    }
    out.flush();
    if (!result.Message.empty())
        err << "lptctl: " << CtlOneLine(result.Message) << '\n';
    return result.Code;
}

} // namespace ctl
