// The at-limit spotlight and the focus lens's finishing cards on a real AppState, with cards brought to a
// usage-limit stall by the hook payloads an agent sends.
#include "ZovirOrez/SessionList/LimitNoticePlan.h"
#include "ZovirOrez/SessionList/LimitSpotlight.h"

#include "PanelHookScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using StallIds = std::set<std::string>;

struct LimitScenario : testing::PanelHookScenario {
    void hitLimit(const std::string& id) {
        send({{"hook_event_name", "StopFailure"},
              {"session_id", id},
              {"error", "rate_limit"},
              {"last_assistant_message", "You've hit your limit \u00b7 resets 3pm"}});
    }
    bool toldLimitFilter() {
        const auto fields = drainTold();
        return std::ranges::find(fields, AppStateField::limitFilterActive) != fields.end();
    }
    LimitNoticePlan plan(const std::vector<std::string>& visible) {
        const auto derived =
            LimitNoticePlan::derive(state->sessions(), visible, state->limitBoxDismissedStalls());
        EXPECT_TRUE(derived);
        return derived.value_or(LimitNoticePlan{});
    }
};

TEST(LimitSpotlightScenarioTests, ToggleDismissAndTheAutomaticEndOfTheSpotlight) {
    LimitScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("a");
    scenario.hitLimit("a");
    scenario.working("b");
    ASSERT_EQ(LimitSpotlight::stalledIds(state.sessions()), StallIds{"a"});
    scenario.drainTold();

    state.toggleLimitFilter();
    EXPECT_TRUE(state.limitFilterActive());
    EXPECT_TRUE(scenario.toldLimitFilter());
    state.toggleLimitFilter();
    EXPECT_FALSE(state.limitFilterActive());
    EXPECT_TRUE(scenario.toldLimitFilter());

    // While a session is stalled the refresh leaves the flag on.
    state.toggleLimitFilter();
    state.refreshDerivedState(scenario.clock.now());
    EXPECT_TRUE(state.limitFilterActive());

    // Dismiss replaces the remembered stalls with the plan's and ends the spotlight in the same action.
    const LimitNoticePlan shown = scenario.plan({"a", "b"});
    EXPECT_EQ(shown.count, 1);
    state.dismissLimitNotice(shown);
    EXPECT_EQ(state.limitBoxDismissedStalls(), shown.stalls);
    EXPECT_FALSE(state.limitFilterActive());
    EXPECT_EQ(LimitNoticePlan::derive(state.sessions(), {"a", "b"}, state.limitBoxDismissedStalls()),
              std::nullopt);
    // A second, new stall brings the notice back counting both; a later dismiss replaces, not merges.
    scenario.clock.advance(1min);
    scenario.hitLimit("b");
    const LimitNoticePlan both = scenario.plan({"a", "b"});
    EXPECT_EQ(both.count, 2);
    LimitNoticePlan onlyB = both;
    std::erase_if(onlyB.stalls, [](const auto& key) { return key.sessionId != "b"; });
    state.dismissLimitNotice(onlyB);
    EXPECT_EQ(state.limitBoxDismissedStalls(), onlyB.stalls);

    // A new turn ends each stall; the refresh after the last one turns the spotlight off.
    state.toggleLimitFilter();
    scenario.prompt("a");
    EXPECT_TRUE(state.limitFilterActive());
    scenario.drainTold();
    scenario.prompt("b");
    EXPECT_TRUE(LimitSpotlight::stalledIds(state.sessions()).empty());
    EXPECT_FALSE(state.limitFilterActive());
    EXPECT_TRUE(scenario.toldLimitFilter());
    // A flag already off stays off and tells nobody.
    state.refreshDerivedState(scenario.clock.now());
    EXPECT_FALSE(scenario.toldLimitFilter());
}

TEST(LimitSpotlightScenarioTests, AJustFinishedCardStaysFinishingForFiveSeconds) {
    LimitScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("a");
    scenario.stop("a");
    ASSERT_EQ(state.sessions().at("a").status, AgentActivity::finishedFlare);
    ASSERT_FALSE(state.sessions().at("a").flareSuppressed);
    EXPECT_EQ(state.focusFinishingSessionIds(), StallIds{"a"});
    scenario.clock.advance(4900ms);
    state.refreshDerivedState(scenario.clock.now());
    EXPECT_EQ(state.focusFinishingSessionIds(), StallIds{"a"});
    scenario.clock.advance(100ms);
    state.refreshDerivedState(scenario.clock.now());
    EXPECT_TRUE(state.focusFinishingSessionIds().empty());
}

TEST(LimitSpotlightScenarioTests, TheFinishingGraceEndsWithoutAnotherEvent) {
    LimitScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("a");
    scenario.stop("a");
    scenario.drainTold();
    ASSERT_EQ(state.focusFinishingSessionIds(), StallIds{"a"});
    scenario.clock.advance(4900ms);
    scenario.queue.advance(4900ms);
    EXPECT_EQ(state.focusFinishingSessionIds(), StallIds{"a"});
    scenario.clock.advance(100ms);
    scenario.queue.advance(100ms);
    EXPECT_TRUE(state.focusFinishingSessionIds().empty());
    const auto told = scenario.drainTold();
    EXPECT_NE(std::ranges::find(told, AppStateField::focusFinishingSessionIds), told.end());
}

} // namespace
} // namespace vidav
