// The density strip's throw-away state: the three sample sessions derived as in the running application, no
// work left behind once built, and no trace in the user's creature books: a real cast over the same store
// keeps every seat and the store gets no write of a creature key.
#include "Vidav/Shell/PillDensityFixtureState.h"

#include "../Creatures/CountedSettings.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace vidav {
namespace {

TEST(PillDensityFixtureStateTest, HoldsTheThreeSamplesDerivedWithNothingLeftRunning) {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    PillDensityFixtureState fixture(queue, settings);
    queue.runPending();
    AppState& state = fixture.appState();

    ASSERT_EQ(state.cards().size(), 3u);
    const SessionSnapshot& edit = state.cards().at("a-working-edit");
    EXPECT_EQ(edit.status, AgentActivity::working);
    EXPECT_EQ(edit.source, "claude");
    EXPECT_EQ(edit.sessionTitle, "my-project");
    EXPECT_EQ(edit.sessionTitleSource, SessionTitleSource::claudeCustomTitle);
    EXPECT_EQ(edit.currentTool, "Edit");
    EXPECT_EQ(edit.toolDescription, "src/auth.ts");
    EXPECT_EQ(state.cards().at("b-working").status, AgentActivity::working);
    EXPECT_FALSE(state.cards().at("b-working").currentTool);
    EXPECT_EQ(state.cards().at("c-idle").status, AgentActivity::idle);
    const auto age = std::chrono::system_clock::now() - edit.startTime;
    EXPECT_GE(age, std::chrono::seconds(780));
    EXPECT_LT(age, std::chrono::seconds(780 + 60));

    EXPECT_EQ(state.activeSessionId(), "a-working-edit");
    EXPECT_FALSE(state.sharesProcessState());
    // The summary is derived: two of the three work, and the zidize stays collapsed.
    EXPECT_EQ(state.status(), AgentActivity::working);
    EXPECT_EQ(state.totalSessionCount(), 3);
    EXPECT_GE(state.derivedStateRefreshCount(), 1u);
    EXPECT_EQ(queue.pendingCount(), 0u);
    queue.advance(std::chrono::hours(1));
    EXPECT_EQ(state.cards().size(), 3u);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(PillDensityFixtureStateTest, LeavesTheUsersCreatureBooksAsTheyWere) {
    ManualMainQueue queue;
    const auto settings = std::make_shared<testing::CountedSettings>();
    // The application's one store: the fixture's panel settings and every cast made without a store of its
    // own read and write it.
    SettingsStore::setDefaultsOverride(settings);
    const std::shared_ptr<void> restore(nullptr, [](void*) { SettingsStore::setDefaultsOverride(nullptr); });
    CreatureCast cast([settings]() -> SettingsBackend& { return *settings; });
    cast.setAssignmentMode(CreatureAssignmentMode::perSession);
    const std::string seated =
        cast.casting("real-session", std::nullopt, std::nullopt, "claude").species()->id;
    const std::string next = cast.casting("real-second", std::nullopt, std::nullopt, "claude").species()->id;
    const auto assignments = settings->json(CreatureCast::assignmentsKey);
    ASSERT_TRUE(assignments.contains("real-session"));
    settings->writes.clear();

    {
        PillDensityFixtureState fixture(queue, *settings);
        queue.runPending();
        queue.advance(std::chrono::minutes(5));
    }
    for (const auto& [key, count] : settings->writes)
        EXPECT_FALSE(key.starts_with("creature")) << key << " written " << count << " times";
    EXPECT_EQ(settings->json(CreatureCast::assignmentsKey), assignments);
    // The real cast keeps its seats and the recency the next real session is seated by.
    EXPECT_EQ(cast.casting("real-session", std::nullopt, std::nullopt, "claude").species()->id, seated);
    EXPECT_EQ(cast.casting("real-second", std::nullopt, std::nullopt, "claude").species()->id, next);
    CreatureCast reloaded([settings]() -> SettingsBackend& { return *settings; });
    EXPECT_EQ(reloaded.casting("real-session", std::nullopt, std::nullopt, "claude").species()->id, seated);
}

TEST(PillDensityFixtureStateTest, OneSharedFixturePerQueueAndStore) {
    ManualMainQueue queue;
    SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
    PillDensityFixtureState& first = PillDensityFixtureState::shared(queue);
    EXPECT_EQ(&PillDensityFixtureState::shared(queue), &first);
    ManualMainQueue other;
    EXPECT_NE(&PillDensityFixtureState::shared(other), &first);
    SettingsStore::setDefaultsOverride(nullptr);
}

} // namespace
} // namespace vidav
