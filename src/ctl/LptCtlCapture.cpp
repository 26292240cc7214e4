#include "LptCtlCapture.h"

#include <algorithm>
#include <utility>

namespace ctl {

namespace {

constexpr char FIRST_PIN = '!';
constexpr char STEP = static_cast<char>(FIRST_PIN + lptvcd::VCD_PINS.size());
constexpr char LINE = static_cast<char>(STEP + 1);

} // namespace

TCtlCapture::TCtlCapture(TCtlHost& host, std::unique_ptr<TCtlOutputFile> file, unsigned base, bool steps,
                         const std::string& how)
    : FHost(host), FFile(std::move(file)), FBase(base), FSteps(steps), FHow(how) {}

std::uint64_t TCtlCapture::Elapsed() {
    // The host's clock may step back: the time holds at the last one.
    const std::uint64_t clock = FHost.NowUs();
    FNow = std::max(FNow, clock > FStart ? clock - FStart : 0);
    return FNow;
}

void TCtlCapture::CallEnded() {
    if (FBegun)
        Elapsed();
}

void TCtlCapture::Saw(int reg, std::uint8_t value) {
    FValues[reg] = value;
    if (FBegun)
        FPins.Show(FNow, reg, value);
}

void TCtlCapture::Begin() {
    if (FBegun)
        return;
    FWriter.Version("lptctl");
    FWriter.Comment(
        "a capture of the port at $" + lptvcd::VcdScopeName(FBase).substr(3) +
        " by lptctl; every wire is a connector pin at its electrical level, 1 for +5 V; time 0 is "
        "the first sample, in microseconds of the performance counter");
    FWriter.Comment(FHow);
    // Where time 0 lies on the clock the simulator's log and other tools
    // keep, so that a capture can be laid beside them.
    FStart = FHost.NowUs();
    FWriter.Comment("time 0 is the performance counter at " + std::to_string(FStart) + " us");
    if (FSteps)
        FWriter.Comment("step toggles as each line of the run begins; line is that line's number");
    FWriter.TimescaleMicroseconds();
    FWriter.Scope(lptvcd::VcdScopeName(FBase));
    FWriter.PinWires(FIRST_PIN);
    if (FSteps) {
        FWriter.Wire(STEP, "step");
        FWriter.StringWire(LINE, "line");
    }
    FWriter.UpScope();
    FWriter.EndDefinitions();
    FPins.Initial(FValues);
    if (FSteps) {
        FWriter.Initial(STEP, '0');
        FWriter.ChangeText(0, LINE, "0");
    }
    FWriter.EndInitial();
    FBegun = true;
    // The header at once: a capture killed before its first second still
    // leaves a file that reads.
    std::uint32_t error = 0;
    Write(error);
}

void TCtlCapture::Step(std::size_t line) {
    if (!FBegun || !FSteps)
        return;
    // Each toggle a microsecond after the last at least: two at one time
    // stamp would show as none. The capture's time then runs that much
    // ahead of the clock until the clock catches up.
    FNow = std::max(Elapsed(), FStepCount == 0 ? 0 : FLastStep + 1);
    FLastStep = FNow;
    ++FStepCount;
    FStepLevel = !FStepLevel;
    FWriter.Change(FNow, STEP, FStepLevel ? '1' : '0');
    FWriter.ChangeText(FNow, LINE, std::to_string(line));
}

bool TCtlCapture::Write(std::uint32_t& error) {
    if (FFailed) {
        error = FError;
        return false;
    }
    // The levels held up to the last transfer seen: a file cut off after
    // this write still shows its last change, which a viewer draws only up
    // to a later time stamp.
    if (FBegun)
        FWriter.Mark(FNow);
    const std::string text = FWriter.TakeText();
    if (!text.empty() && !FFile->Write(text, error)) {
        FFailed = true;
        FError = error;
        return false;
    }
    FWrittenAt = FNow;
    return true;
}

bool TCtlCapture::WriteOut(std::uint64_t waitUs, std::uint32_t& error) {
    if (FFailed) {
        error = FError;
        return false;
    }
    // Nothing new, not even time: the file is as far as it can be.
    if (FWriter.Text().empty() && FNow <= FWriter.LastTime())
        return true;
    if (Elapsed() + waitUs < FWrittenAt + WRITE_EVERY_US && FWriter.Text().size() < WRITE_AT_BYTES)
        return true;
    return Write(error);
}

bool TCtlCapture::End(std::uint32_t& error) {
    if (!FBegun)
        Begin();
    // A viewer draws a level up to the next time stamp, and would drop a
    // change made at the very end.
    FWriter.Mark(FNow + 1);
    return Write(error);
}

} // namespace ctl
