#include "Vidav/Discovery/SweepRules.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav::testing {
namespace {

using namespace std::chrono;

TEST(SweepRules, OnlyTasksAtLeastTheGraceOldAreReapable) {
    const TimePoint now = sys_days{year{2026} / 12 / 18};
    const auto task = [&](const std::string& id, Duration ago) {
        BackgroundTask entry;
        entry.toolUseId = id;
        entry.startedAt = now - ago;
        return entry;
    };
    const std::vector<BackgroundTask> ledger{task("young", milliseconds(9900)), task("due", seconds(10)),
                                             task("future", -seconds(30)), task("old", hours(2))};
    EXPECT_EQ(SweepRules::reapableBackgroundTaskIds(ledger, now, seconds(10)),
              (std::vector<std::string>{"due", "old"}));
    EXPECT_TRUE(SweepRules::reapableBackgroundTaskIds({}, now, seconds(10)).empty());
}

TEST(SweepRules, AStandingStallTombstoneIsATombstoneWithAStall) {
    SessionSnapshot card(std::nullopt, VidavClock::system());
    EXPECT_FALSE(SweepRules::isStandingStallTombstone(card));
    card.isTombstone = true;
    EXPECT_FALSE(SweepRules::isStandingStallTombstone(card)) << "no stall";
    card.limitStall = LimitStall{"You've hit your limit", std::nullopt, {}, LimitStall::Source::transcript};
    EXPECT_TRUE(SweepRules::isStandingStallTombstone(card));
    card.isTombstone = false;
    EXPECT_FALSE(SweepRules::isStandingStallTombstone(card)) << "a live card with a stall";
}

TEST(SweepRules, TheWitnessRefreshTakesSocketEnvironmentsAndPanesApart) {
    const auto cardWith = [](std::map<std::string, std::string> environment, bool chatHosted = false) {
        SessionSnapshot card(std::nullopt, VidavClock::system());
        card.capturedEnvironment = std::move(environment);
        card.termApp = chatHosted ? "chat" : "kitty";
        return card;
    };
    SessionMap cards{
        {"d-socket-only", cardWith({{"HERDR_SOCKET_PATH", ""}})},
        {"c-pane-only", cardWith({{"HERDR_PANE_ID", "p-c"}})},
        {"e-empty-pane", cardWith({{"HERDR_PANE_ID", ""}, {"TERM", "xterm"}})},
        {"a-both", cardWith({{"HERDR_PANE_ID", "p-a"}, {"HERDR_SOCKET_PATH", "/s"}})},
        {"b-chat", cardWith({{"HERDR_PANE_ID", "p-b"}, {"HERDR_SOCKET_PATH", "/chat"}}, true)},
        {"f-nothing", cardWith({})},
        {"g-remote", cardWith({{"HERDR_SOCKET_PATH", "/remote"}})},
    };
    cards.at("g-remote").remoteHostId = "build-box";
    const auto refresh = SweepRules::witnessJoinRefresh(
        cards, [](const SessionSnapshot& card) { return card.termApp == "chat"; });
    EXPECT_EQ(refresh.socketEnvironments,
              (std::vector<std::map<std::string, std::string>>{
                  cards.at("a-both").capturedEnvironment, cards.at("b-chat").capturedEnvironment,
                  cards.at("d-socket-only").capturedEnvironment}))
        << "a remote card's socket is on its own host";
    EXPECT_EQ(refresh.capturedPanes,
              (std::map<std::string, std::string>{{"a-both", "p-a"}, {"c-pane-only", "p-c"}}))
        << "the chat app's card gives its environment but no pane";
}

} // namespace
} // namespace vidav::testing
