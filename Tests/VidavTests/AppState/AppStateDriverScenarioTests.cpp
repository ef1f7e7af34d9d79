// The driver's scenarios run against the real AppState: a real turn through the event door, removals and the
// removal side effect, where the application's own reactions decide what is seen.
#include "AppStateTestSupport.h"

#include "ZovirOrez/Status/StatusReplies.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;
using Written = std::vector<std::string>;

using testing::bashTurnEvent;

bool told(const std::vector<AppStateField>& fields, AppStateField field) {
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

TEST(AppStateDriverScenarioTests, ARealBashTurnMovesTheCardAndTheSummary) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const HookEvent start = bashTurnEvent("01-SessionStart");
    ASSERT_TRUE(start.sessionId);
    const std::string id = *start.sessionId;

    state.handleEvent(start);
    ASSERT_TRUE(state.cards().contains(id));
    EXPECT_EQ(state.totalSessionCount(), 1);
    const auto afterStart = fixture.drainTold();
    EXPECT_TRUE(told(afterStart, AppStateField::sessions));
    EXPECT_TRUE(told(afterStart, AppStateField::totalSessionCount));

    state.handleEvent(bashTurnEvent("02-UserPromptSubmit"));
    state.handleEvent(bashTurnEvent("03-PreToolUse"));
    EXPECT_EQ(state.cards().at(id).status, AgentActivity::working);
    EXPECT_EQ(state.status(), AgentActivity::working);
    EXPECT_EQ(state.activeSessionCount(), 1);
    EXPECT_EQ(state.activeSessionId(), id) << "the only active card has the focus";

    state.handleEvent(bashTurnEvent("04-PostToolUse"));
    state.handleEvent(bashTurnEvent("05-Stop"));
    EXPECT_NE(state.cards().at(id).status, AgentActivity::working);
    EXPECT_EQ(state.activeSessionCount(), 0);
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard(id)) << "the finished turn shows its completion";

    state.handleEvent(bashTurnEvent("06-SessionEnd"));
    EXPECT_FALSE(state.cards().contains(id) && !state.cards().at(id).isTombstone);
    EXPECT_GE(std::count(fixture.processes->calls.begin(), fixture.processes->calls.end(), "stop " + id), 1);
}

TEST(AppStateDriverScenarioTests, RemovalReleasesTheCardsAsksAndMovesTheSurfaceOn) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("s1", AgentActivity::needsInput);
    fixture.addCard("s2", AgentActivity::needsInput);
    const auto own = fixture.queuePermission("s1", "conn:1");
    const auto other = fixture.queuePermission("s2", "conn:2");
    const auto question = fixture.queueQuestion("s1", "conn:3");
    state.driverQuestionDismissed(true, "conn:3");
    state.setSurface(ZidizeSurface::approvalCard("s1"));
    state.setActiveSessionId("s1");

    state.removeSession("s1", StatusRemovalReason::cardWithdrawn);

    EXPECT_FALSE(state.cards().contains("s1"));
    EXPECT_EQ(*own.written, Written{std::string(StatusReplies::deny)});
    EXPECT_EQ(*question.written, Written{"{}"});
    EXPECT_TRUE(other.written->empty());
    EXPECT_EQ(state.permissions().size(), 1u);
    EXPECT_TRUE(state.questions().empty());
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("s2"));
    EXPECT_EQ(state.activeSessionId(), "s2");
    EXPECT_TRUE(state.dismissedQuestionPromptIds().empty());
    EXPECT_EQ(fixture.transcripts->detached, std::vector<std::string>{"s1"});
}

TEST(AppStateDriverScenarioTests, TheRemoveSessionEffectRemovesTheCardAsDead) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("s", AgentActivity::working);
    state.setSurface(ZidizeSurface::sessionList());
    state.executeEffect(SideEffect::removeSession("s"), "s");
    EXPECT_TRUE(!state.cards().contains("s") || state.cards().at("s").isTombstone);
    EXPECT_EQ(fixture.transcripts->detached, std::vector<std::string>{"s"});
    EXPECT_EQ(state.witnessSessionCountSeen(), static_cast<int>(state.cards().size()));
}

HookEvent hookAsk(const std::string& sessionId, const std::string& tool,
                  JSONValue extra = JSONValue::object()) {
    JSONValue payload{{"hook_event_name", "PermissionRequest"},
                      {"session_id", sessionId},
                      {"tool_name", tool},
                      {"tool_input", {{"command", "ls"}}}};
    for (const auto& [key, value] : extra.items())
        payload[key] = value;
    return testing::parseHookEvent(payload);
}

TEST(AppStateDriverScenarioTests, TheFirstHeldPermissionOpensItsCardOnceAndApproveAnswersOnce) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    testing::HeldConnection first;
    testing::HeldConnection second;
    state.handlePermissionRequest(hookAsk("a", "Bash"), "conn:1", first.channel());
    EXPECT_EQ(state.activeSessionId(), "a");
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("a"));
    EXPECT_EQ(fixture.sounds->played, std::vector<std::string>{"PermissionRequest"});
    ASSERT_EQ(state.permissions().size(), 1u);
    EXPECT_TRUE(state.permissions().front().allowsPersistentApproval());

    state.handlePermissionRequest(hookAsk("b", "Bash"), "conn:2", second.channel());
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("a"));
    EXPECT_EQ(state.activeSessionId(), "a");
    EXPECT_EQ(fixture.sounds->played, std::vector<std::string>{"PermissionRequest"})
        << "a second plays nothing";
    EXPECT_EQ(state.permissions().size(), 2u);

    // Dismissing collapses nothing here (b is presentable) and answers nobody.
    state.dismissPermissionPrompt();
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("b"));
    EXPECT_TRUE(first.written->empty());
    EXPECT_TRUE(second.written->empty());

    state.approvePermission(false, "conn:1");
    state.approvePermission(false, "conn:1");
    ASSERT_EQ(first.written->size(), 1u);
    EXPECT_NE(first.written->front().find("\"behavior\":\"allow\""), std::string::npos)
        << first.written->front();
    EXPECT_TRUE(second.written->empty());
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("b"));
}

TEST(AppStateDriverScenarioTests, HeldQuestionsAreQueuedOnTheirHookAndGivenUpWithTheirCard) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    testing::HeldConnection notification;
    testing::HeldConnection askUser;
    state.handleQuestion(testing::parseHookEvent({{"hook_event_name", "Notification"},
                                                  {"session_id", "q"},
                                                  {"message", "Claude needs your permission to use Bash"}}),
                         "conn:1", notification.channel());
    const JSONValue questions = {{{"question", "Which colour?"}, {"header", "Colour"}}};
    state.handleAskUserQuestion(hookAsk("q", "AskUserQuestion", {{"tool_input", {{"questions", questions}}}}),
                                "conn:2", askUser.channel());
    // The tool's own question closes the card's earlier ask.
    EXPECT_EQ(*notification.written, Written{"{}"});
    ASSERT_EQ(state.questions().size(), 1u);
    EXPECT_TRUE(state.questions()[0].isFromPermission());
    EXPECT_EQ(state.questions()[0].question().question, "Which colour?");
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("q"));
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::open);

    state.removeSession("q", StatusRemovalReason::cardWithdrawn);
    EXPECT_EQ(*askUser.written, Written{std::string(StatusReplies::deny)});
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
}

} // namespace
} // namespace vidav
