// The application state forgets creature seats of gone sessions on its refreshes and ages creature rules
// once at start-up: a real AppState moved by hook payloads through the real status driver, over a real cast.
#include "Vidav/Creatures/CreatureCast.h"

#include "../Panel/PanelHookScenario.h"
#include "CountedSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

struct CreatureCastAppStateTest : ::testing::Test {
    std::shared_ptr<testing::CountedSettings> creatureSettings = std::make_shared<testing::CountedSettings>();
    std::shared_ptr<CreatureCast> cast = std::make_shared<CreatureCast>(
        [settings = creatureSettings]() -> SettingsBackend& { return *settings; });
    testing::PanelHookScenario scenario{[this](AppStateServices& services) { services.creatures = cast; }};

    std::string shown(const std::string& session) {
        return cast->casting(session, std::nullopt, std::nullopt, "claude").species()->id;
    }
};

TEST_F(CreatureCastAppStateTest, ASessionThatEndsLosesItsSeatAndItsCreatureGoesToTheNextSession) {
    cast->setAssignmentMode(CreatureAssignmentMode::perSession);
    scenario.working("s1");
    scenario.working("s2");
    const std::string first = shown("s1");
    const std::string second = shown("s2");
    ASSERT_NE(first, second);
    scenario.send({{"hook_event_name", "SessionEnd"}, {"session_id", "s1"}});
    ASSERT_FALSE(scenario.state->cards().contains("s1"));
    EXPECT_EQ(creatureSettings->json(CreatureCast::assignmentsKey), (JSONValue{{"s2", second}}));
    scenario.working("s3");
    EXPECT_EQ(shown("s2"), second);
    EXPECT_NE(shown("s3"), second);
}

TEST_F(CreatureCastAppStateTest, StartingDiscoveryAgesRulesByTheLiveSessionsAndPanes) {
    const TimePoint now = scenario.clock.now();
    const auto rule = [](CreatureRuleScope scope, const char* target, TimePoint at) {
        return CreatureRule{scope,        target, CreatureRuleAssignment::fixed, std::string("ansa"),
                            std::nullopt, at};
    };
    cast->setRule(rule(CreatureRuleScope::session, "gone", now));
    cast->setRule(rule(CreatureRuleScope::session, "s1", now - 90 * 24h));
    cast->setRule(rule(CreatureRuleScope::pane, "7", now - 48h));
    cast->setRule(rule(CreatureRuleScope::pane, "8", now - 31 * 24h));
    cast->setRule(rule(CreatureRuleScope::project, "/work/project", now - 90 * 24h));
    scenario.working("s1");
    scenario.addCard("paned").capturedEnvironment["HERDR_PANE_ID"] = "7";

    scenario.state->startSessionDiscovery();
    EXPECT_EQ(cast->rules(),
              (std::vector<CreatureRule>{rule(CreatureRuleScope::session, "s1", now - 90 * 24h),
                                         rule(CreatureRuleScope::pane, "7", now),
                                         rule(CreatureRuleScope::project, "/work/project", now - 90 * 24h)}));
    EXPECT_EQ(CreatureCast([this]() -> SettingsBackend& { return *creatureSettings; }).rules(),
              cast->rules());
    scenario.state->stopSessionDiscovery();
}

} // namespace
} // namespace vidav
