// The log over an output that fails and recovers: what reaches the output,
// line by line, for each course of failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TDiagLog.h"

namespace lpt {
namespace {

// An output the test breaks and mends between writes: while FailWith is
// not 0 every write fails with that error.
struct TOutputState {
    std::uint32_t FailWith = 0;
    // Holds the lines that were accepted. A refused line leaves no entry, so a loss shows up here
    // as a gap or as the log's own count line.
    std::vector<std::string> Lines;
};

class TScriptedOutput final : public TLogOutput {
public:
    // The log owns this output and destroys it with itself. The state is shared so that the test
    // can still break it between writes and read its lines after the log is gone.
    explicit TScriptedOutput(std::shared_ptr<TOutputState> state) : FState(std::move(state)) {}

    bool WriteLine(std::string_view line, std::uint32_t& error) override {
        if (FState->FailWith != 0) {
            error = FState->FailWith;
            return false;
        }
        FState->Lines.emplace_back(line);
        return true;
    }

private:
    std::shared_ptr<TOutputState> FState;
};

// One event written while the output fails with Error (0: works).
struct TStep {
    std::string Line;
    std::uint32_t Error;
};

struct TCourse {
    const char* Name;
    std::vector<TStep> Steps;
    // The error in force while the log's destructor runs, 0 if the output works by then. It
    // decides whether a gap still open at the end can be reported.
    std::uint32_t ErrorAtClose;
    std::vector<std::string> Expected;
};

constexpr std::uint32_t DISK_FULL = 112;
constexpr std::uint32_t NOT_READY = 21;

// In the second course b, c and d are lost, so the count is 3. The error shown is 21, from d, the
// latest failure, not 112 from b and c. The count line comes out just before e, and f follows
// without another one because the count has started afresh.
const TCourse COURSES[] = {
    {"every write works", {{"a", 0}, {"b", 0}}, 0, {"a", "b"}},
    {"a gap: its count goes ahead of the first line written again, with the last error",
     {{"a", 0}, {"b", DISK_FULL}, {"c", DISK_FULL}, {"d", NOT_READY}, {"e", 0}, {"f", 0}},
     0,
     {"a", "log: 3 line(s) lost: could not write (error 21)", "e", "f"}},
    {"two gaps: each counted on its own",
     {{"a", DISK_FULL}, {"b", 0}, {"c", NOT_READY}, {"d", NOT_READY}, {"e", 0}},
     0,
     {"log: 1 line(s) lost: could not write (error 112)", "b",
      "log: 2 line(s) lost: could not write (error 21)", "e"}},
    {"a gap up to the close: counted at the close",
     {{"a", 0}, {"b", DISK_FULL}, {"c", DISK_FULL}},
     0,
     {"a", "log: 2 line(s) lost: could not write (error 112)"}},
    {"still failing at the close: nothing more, and no harm", {{"a", 0}, {"b", DISK_FULL}}, DISK_FULL, {"a"}},
};

TEST(LossCountingLog, CountsTheLinesItCouldNotWriteAndTellsTheCountOnceWritingWorks) {
    for (const TCourse& course : COURSES) {
        SCOPED_TRACE(course.Name);
        auto state = std::make_shared<TOutputState>();
        {
            // The log lives in a block of its own because its destructor may write a last count
            // line. ErrorAtClose has to be set before the block ends, and the lines are compared
            // after it.
            TLossCountingLog log(std::make_unique<TScriptedOutput>(state));
            for (const TStep& step : course.Steps) {
                state->FailWith = step.Error;
                log.Write(step.Line);
            }
            state->FailWith = course.ErrorAtClose;
        }
        EXPECT_EQ(state->Lines, course.Expected);
    }
}

TEST(LossCountingLog, TheCountLineNamesTheLinesAndTheError) {
    EXPECT_EQ(LostLinesLine(1, 112), "log: 1 line(s) lost: could not write (error 112)");
    // 4000000000 is above 2147483647, so a count narrowed to a signed 32-bit integer would not
    // print as it does here.
    EXPECT_EQ(LostLinesLine(4000000000ull, 0), "log: 4000000000 line(s) lost: could not write (error 0)");
}

} // namespace
} // namespace lpt
