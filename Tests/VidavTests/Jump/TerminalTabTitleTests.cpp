// Terminal.app's tab titles: the script's rows parsed, an osascript run's outcome, and the roster by device.
#include "Vidav/Jump/TerminalTabTitleRoster.h"

#include "TestClock.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

using Result = TerminalTabTitleReadResult;

TEST(TerminalTabTitles, TheParserTakesDeviceAndTitleRowsAndDropsTheRest) {
    const struct {
        const char* output;
        std::vector<TerminalTabTitle> titles;
    } cases[] = {
        {"/dev/ttys003\x1f"
         "build\n",
         {{"/dev/ttys003", "build"}}},
        {" /dev/ttys003\t\x1f"
         "  build\n",
         {{"/dev/ttys003", "  build"}}},
        {"/dev/ttys1\x1f"
         "a\r/dev/ttys2\x1f"
         "b\r\n/dev/ttys3\x1f"
         "c",
         {{"/dev/ttys1", "a"}, {"/dev/ttys2", "b"}, {"/dev/ttys3", "c"}}},
        {"tty3\x1f"
         "build\n/dev/ttys4\x1f"
         "   \n/dev/ttys5\n\n/dev/ttys6\x1f\n",
         {}},
        {"/dev/ttys1\x1f"
         "a\x1f"
         "b\n/dev/ttys1\x1f"
         "c\n",
         {{"/dev/ttys1", "a\x1f"
                         "b"},
          {"/dev/ttys1", "c"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemTerminalTabTitleProbe::parse(c.output), c.titles) << c.output;
}

TEST(TerminalTabTitles, AnOsascriptRunsOutcomeFollowsItsStatusAndErrorNumber) {
    const struct {
        int status;
        const char* standardError;
        Result result;
    } cases[] = {
        {0, "", Result::titles({{"/dev/ttys003", "build"}})},
        {1, "execution error: Not authorised to send Apple events to Terminal. (-1743)",
         Result::automationRefused()},
        {1, "execution error: Can't get tab 1. (-1728)", Result::failed(-1728)},
        {1, "execution error: something went wrong", Result::failed(0)},
        {15, "", Result::failed(0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemTerminalTabTitleProbe::outcome(c.status,
                                                       "/dev/ttys003\x1f"
                                                       "build\n",
                                                       c.standardError),
                  c.result)
            << c.standardError;
    EXPECT_EQ(SystemTerminalTabTitleProbe().readTitles(), Result::terminalNotRunning())
        << "no Terminal.app runs on this desktop";
}

TEST(TerminalTabTitles, TheRosterKeepsTheLastIngestByDevice) {
    TestClock clock(TimePoint{} + std::chrono::hours(1));
    TerminalTabTitleRoster roster(std::chrono::seconds(30), clock.clock());
    roster.ingest(
        {{"/dev/ttys1", "one"}, {"/dev/ttys1", " later"}, {"/dev/ttys2", "two"}, {"/dev/ttys3", "  "}});
    EXPECT_EQ(roster.title("/dev/ttys1"), " later") << "the later row wins, its spaces kept";
    EXPECT_EQ(roster.title("/dev/ttys3"), std::nullopt);
    EXPECT_EQ(roster.title(""), std::nullopt);
    EXPECT_EQ(roster.loadedAt, clock.now());
    roster.ingest({{"/dev/ttys2", "two"}});
    EXPECT_EQ(roster.title("/dev/ttys1"), std::nullopt);
    EXPECT_EQ(roster.title("/dev/ttys2"), "two");
    roster.ingest({});
    EXPECT_EQ(roster.title("/dev/ttys2"), std::nullopt);
}

} // namespace
} // namespace vidav::testing
