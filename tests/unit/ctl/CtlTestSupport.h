// What lptctl's native tests share: the words of a line, a host whose clock
// only its waits move, standard output that closes, and the transfers
// shown as text.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "LptCtl.h"
#include "TFakeOs.h"

namespace ctl {
namespace test {

using lpt::FAKE_DEVICE;
using lpt::TFakeOs;
using lpt::TFakeTransfer;

inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A clock that only the waits move, and a wait that tells the test each
// time it is entered; the test may interrupt there (Ctrl+C) or change the
// port's inputs.
class TFakeHost final : public TCtlHost, public lpt::TInterruptibleWait {
public:
    std::string ErrorText(std::uint32_t error) override { return "text of " + std::to_string(error); }
    std::uint64_t NowUs() override { return Us; }
    lpt::TInterruptibleWait& Wait() override { return *this; }
    bool Interrupted() override { return FInterrupted; }

    std::uint32_t OutputError() override { return OutputErrorCode; }

    bool ReadFile(const std::string& name, std::string& text, std::uint32_t& error) override {
        const auto file = Files.find(name);
        if (file == Files.end()) {
            error = lpt::WIN_ERROR_FILE_NOT_FOUND;
            return false;
        }
        text = file->second;
        return true;
    }
    // Each read hands out the next piece of Input, then the end.
    TCtlInput ReadInput(std::string& piece, std::uint32_t& error) override {
        ++Reads;
        if (OnRead)
            OnRead(Reads);
        if (FInterrupted)
            return TCtlInput::Interrupted;
        if (Input.empty()) {
            error = InputError;
            return InputError != 0 ? TCtlInput::Failed : TCtlInput::End;
        }
        piece = Input.front();
        Input.pop_front();
        return TCtlInput::Data;
    }
    bool InputIsConsole() override { return Console; }

    // Each hold and release, and each wait, in order: "hold", "wait 10",
    // "release"; the wait shows " coarse" when no fine period was held.
    void HoldFinePeriod() override {
        ++FinePeriods;
        Trail.push_back("hold");
        if (OnHold)
            OnHold();
    }
    void ReleaseFinePeriod() override {
        --FinePeriods;
        Trail.push_back("release");
        if (OnRelease)
            OnRelease();
    }
    // Files made by CreateOutputFile, by name; each write after the
    // WritesBeforeFailure-th fails with FileWriteError.
    class TFile final : public TCtlOutputFile {
    public:
        TFile(TFakeHost& host, std::string& text) : FHost(host), FText(text) {}
        bool Write(const std::string& bytes, std::uint32_t& error) override {
            if (++FHost.FileWrites > FHost.WritesBeforeFailure) {
                error = FHost.FileWriteError;
                return false;
            }
            FText += bytes;
            return true;
        }

    private:
        TFakeHost& FHost;
        std::string& FText;
    };
    std::unique_ptr<TCtlOutputFile> CreateOutputFile(const std::string& name, std::uint32_t& error) override {
        if (CreateError != 0) {
            error = CreateError;
            return nullptr;
        }
        Made[name].clear();
        return std::make_unique<TFile>(*this, Made[name]);
    }
    std::map<std::string, std::string> Made;
    std::uint32_t CreateError = 0;
    std::size_t FileWrites = 0;
    std::size_t WritesBeforeFailure = SIZE_MAX;
    std::uint32_t FileWriteError = 112; // ERROR_DISK_FULL

    bool Wait(std::uint32_t ms) override {
        Waits.push_back(ms);
        Trail.push_back("wait " + std::to_string(ms) + (FinePeriods > 0 ? "" : " coarse"));
        if (OnWait)
            OnWait(Waits.size());
        if (FInterrupted || Waits.size() == FailingWait)
            return false;
        Us += std::uint64_t(ms) * 1000 + Overhead;
        return true;
    }
    void Interrupt() override { FInterrupted = true; }

    std::uint64_t Us = 5'000'000;
    std::uint64_t Overhead = 0; // per wait, in microseconds
    std::vector<std::uint32_t> Waits;
    std::function<void(std::size_t)> OnWait;
    // The wait, counted from 1, that fails with no Ctrl+C; 0 for none.
    std::size_t FailingWait = 0;
    std::uint32_t OutputErrorCode = 0;
    std::map<std::string, std::string> Files;
    std::deque<std::string> Input; // standard input, piece by piece
    std::uint32_t InputError = 0;  // after the last piece: the end, or this error
    bool Console = false;
    std::size_t Reads = 0;
    std::function<void(std::size_t)> OnRead;
    int FinePeriods = 0; // held and not given back
    std::vector<std::string> Trail;
    std::function<void()> OnHold, OnRelease;

private:
    bool FInterrupted = false;
};

// Standard output as a pipe whose reader goes away after Room bytes:
// every write after those fails.
class TClosingPipe final : public std::streambuf {
public:
    explicit TClosingPipe(std::size_t room) : Room(room) {}
    std::string Text;

private:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (Text.size() >= Room)
            return traits_type::eof();
        Text += traits_type::to_char_type(c);
        return c;
    }
    const std::size_t Room;
};

struct TRun {
    int Code = -1;
    std::string Out, Err;
    // Those after the connection's start-up probe (without --port) or the
    // reads that tell the named port is there (with it).
    std::vector<TFakeTransfer> Transfers;
};

// How many transfers building the connection for line makes over a port
// like os's: its start-up probe, made only when the line names no port.
inline std::size_t StartTransfers(const std::string& line, const std::function<void(TFakeOs&)>& setup) {
    if (line.find("--port") != std::string::npos)
        return 0;
    TFakeOs os;
    if (setup)
        setup(os);
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    lpt::TLptPortConnection connection(os);
    return os.Transfers().size();
}

// A named port tells it is there by its first register, in the order
// data, status, control, that reads other than $FF; a present $378 as the
// fake powers it up does so at its first read.
constexpr std::size_t PRESENCE_READS = 1;

inline std::vector<TFakeTransfer> AfterPresence(std::vector<TFakeTransfer> transfers) {
    std::size_t reads = 0;
    while (reads < transfers.size() && reads < 3 && !transfers[reads].Write &&
           transfers[reads].IoAddress == transfers[0].IoAddress + reads)
        if (transfers[reads++].Value != 0xFF)
            break;
    transfers.erase(transfers.begin(), transfers.begin() + static_cast<std::ptrdiff_t>(reads));
    return transfers;
}

inline std::string Show(const std::vector<TFakeTransfer>& transfers) {
    std::string text;
    for (const TFakeTransfer& t : transfers)
        text += std::string(t.Write ? "W " : "R ") + lpt::LogHex(t.IoAddress, 3) + " " +
                lpt::LogHex(t.Value, 2) + "\n";
    return text;
}

} // namespace test
} // namespace ctl
