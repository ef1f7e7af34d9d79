#include "Vidav/Card/SessionCardStrip.h"

#include "TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::TestClock;

SessionCard::StripCell stripTaskCell(const std::string& id) {
    return {BackgroundTask{.toolUseId = id}};
}

TEST(SessionCardStripTest, WrapsCellsIntoRowsOfFourInOrder) {
    for (const auto& [count, rows] :
         std::vector<std::pair<int, std::size_t>>{{0, 0}, {4, 1}, {5, 2}, {9, 3}}) {
        std::vector<SessionCard::StripCell> cells;
        for (int index = 0; index < count; ++index)
            cells.push_back(stripTaskCell(std::to_string(index)));
        const auto wrapped = SessionCard::wrapped(cells);
        ASSERT_EQ(wrapped.size(), rows) << count;
        std::vector<SessionCard::StripCell> flattened;
        for (const auto& row : wrapped) {
            EXPECT_TRUE(!row.empty() && row.size() <= 4);
            flattened.insert(flattened.end(), row.begin(), row.end());
        }
        EXPECT_EQ(flattened, cells) << count;
        if (!wrapped.empty()) {
            EXPECT_EQ(wrapped.back().size(), count % 4 == 0 ? 4U : static_cast<std::size_t>(count % 4));
        }
    }
}

TEST(SessionCardStripTest, SubagentAndTaskWithTheSameIdAreDifferentCells) {
    TestClock clock(TimePoint{});
    const SessionCard::StripCell subagent{SubagentState("x", "Explore", clock.clock())};
    EXPECT_EQ(subagent.id(), "sub:x");
    EXPECT_EQ(stripTaskCell("x").id(), "bg:x");
}

TEST(SessionCardStripTest, RailMountsForStoppedSubagentsAndNotWhileInputWaits) {
    TestClock clock(TimePoint{});
    SessionSnapshot session(std::nullopt, clock.clock());
    EXPECT_FALSE(SessionCard::subagentRailMounts(session));
    session.backgroundTasks.push_back(BackgroundTask{.toolUseId = "t"});
    EXPECT_TRUE(SessionCard::subagentRailMounts(session));
    session.backgroundTasks.clear();
    session.subagents.emplace("a", SubagentState("a", "Explore", clock.clock()));
    session.subagents.emplace("b", SubagentState("b", "Explore", clock.clock()));
    EXPECT_TRUE(SessionCard::subagentRailMounts(session));
    session.status = AgentActivity::needsInput;
    EXPECT_FALSE(SessionCard::subagentRailMounts(session));
    session.reapedSubagentDeaths.emplace("c", ReapedSubagentDeath{.agentType = "Explore", .reason = "gone"});
    EXPECT_TRUE(SessionCard::subagentRailMounts(session));
    // A stopped subagent alone mounts the rail whatever the status.
    session.subagents.clear();
    EXPECT_TRUE(SessionCard::subagentRailMounts(session));
}

} // namespace
} // namespace vidav
