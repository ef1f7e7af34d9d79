// The status engine's side effects as the application carries them out, and the surface admission rules.
#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;

TEST(AppStateEffectsTests, SoundsOfHiddenCardsAndOfOurOwnNamesDoNotPlayHere) {
    struct Case {
        const char* name;
        std::string sound;
        std::string sessionId;
        bool plays;
    };
    const std::vector<Case> cases{
        {"own name", "Vidav.RoundComplete", "shown", false},
        {"shown card", "SessionStart", "shown", true},
        {"hidden card asks", "PermissionRequest", "hidden", true},
        {"hidden card starts", "SessionStart", "hidden", false},
        {"hidden card prompt", "UserPromptSubmit", "hidden", false},
        {"unknown card", "SessionStart", "nobody", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AppStateFixture fixture;
        fixture.addCard("shown");
        fixture.addCard("hidden");
        fixture.visibility->hidden = {"hidden", "nobody"};
        fixture.state->executeEffect(SideEffect::playSound(testCase.sound), testCase.sessionId);
        EXPECT_EQ(fixture.sounds->played,
                  testCase.plays ? std::vector<std::string>{testCase.sound} : std::vector<std::string>{});
    }
}

TEST(AppStateEffectsTests, TheActiveCardFollowsTheEngineWhereTheSurfaceMayBeReplaced) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("hidden");
    fixture.visibility->hidden = {"hidden"};

    state.executeEffect(SideEffect::setActiveSession("a"), "a");
    EXPECT_EQ(state.activeSessionId(), "a");
    state.executeEffect(SideEffect::setActiveSession("hidden"), "hidden");
    EXPECT_EQ(state.activeSessionId(), "a");
    state.executeEffect(SideEffect::setActiveSession(std::nullopt), "a");
    EXPECT_FALSE(state.activeSessionId());

    // A question the user is typing into holds the focus.
    fixture.queueQuestion("a", "qa");
    state.bindDraftKey("qa", "a", PromptKind::question, AppStateFixture::permissionEvent("a", "t"),
                       {"Which?"}, false, std::nullopt);
    state.promptDrafts().setDraft("qa", PromptDraft{"typing", {}});
    state.setSurface(ZidizeSurface::questionCard("a"));
    state.setActiveSessionId("a");
    state.executeEffect(SideEffect::setActiveSession("b"), "b");
    EXPECT_EQ(state.activeSessionId(), "a");
    state.promptDrafts().setDraft("qa", PromptDraft{});
    state.executeEffect(SideEffect::setActiveSession("b"), "b");
    EXPECT_EQ(state.activeSessionId(), "b");
}

TEST(AppStateEffectsTests, MonitorsAndCompletionsGoWhereTheyBelong) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("hidden");
    fixture.visibility->hidden = {"hidden"};
    state.executeEffect(SideEffect::tryMonitorSession("a"), "x");
    state.executeEffect(SideEffect::stopMonitor("a"), "x");
    state.driverMonitorSession("b");
    EXPECT_EQ(fixture.processes->calls, (std::vector<std::string>{"monitor a", "stop a", "monitor b"}));

    state.executeEffect(SideEffect::enqueueCompletion("hidden"), "hidden");
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_TRUE(state.completions().completionQueue().empty());
    state.executeEffect(SideEffect::enqueueCompletion("a"), "a");
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    EXPECT_EQ(state.activeSessionId(), "a");

    // The completion card ends on its own after five seconds.
    fixture.queue.advance(std::chrono::seconds(4));
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    fixture.queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
}

TEST(AppStateEffectsTests, CancellingTheCompletionQueueStopsTheCollapseAndEmptiesTheQueue) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    state.completions().enqueueCompletion("a");
    state.setSurface(ZidizeSurface::approvalCard("x"));
    state.completions().enqueueCompletion("b");
    state.panel().setDeferCollapseOnMouseLeave(true);
    fixture.drainTold();
    state.panel().cancelCompletionQueue();
    ASSERT_TRUE(state.completions().autoCollapseTask());
    EXPECT_TRUE(state.completions().autoCollapseTask()->isCancelled());
    EXPECT_TRUE(state.completions().completionQueue().empty());
    EXPECT_FALSE(state.panel().deferCollapseOnMouseLeave());
    fixture.queue.advance(std::chrono::seconds(10));
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("x"));

    fixture.drainTold();
    state.panel().cancelCompletionQueue();
    EXPECT_EQ(fixture.drainTold(), std::vector<AppStateField>{AppStateField::completionQueue})
        << "told even when it was empty";
}

TEST(AppStateEffectsTests, TheQuestionFormOpensLikeThePendingFormUnlessQuestionsAreOff) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("front");
    fixture.addCard("back");
    SessionSnapshot& bare = fixture.addCard("bare");
    bare.termApp.reset();
    fixture.terminals->frontmost.insert("terminal of front");
    const AppState::FrontmostTest test = [&](const SessionSnapshot& card) {
        return fixture.terminals->isTerminalFrontmostForSession(card);
    };
    for (const std::string id : {"front", "back", "bare", "nobody"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(state.shouldAutoOpenQuestionSurface(id, test),
                  state.shouldAutoOpenPendingSurface(id, test));
        EXPECT_EQ(state.shouldAutoOpenPendingSurface(id, test), id != "front");
    }
    fixture.settings.setValue("autoOpenOnQuestion", false);
    EXPECT_FALSE(state.shouldAutoOpenQuestionSurface("back", test));
    fixture.settings.setValue("smartSuppress", false);
    EXPECT_TRUE(state.shouldAutoOpenPendingSurface("front", test));
}

TEST(AppStateEffectsTests, HidingACardOnTheCompactBarMovesTheFocus) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a", AgentActivity::idle);
    fixture.addCard("b", AgentActivity::needsInput);
    state.setActiveSessionId("a");
    state.completions().compactBarDidHideSession("a");
    EXPECT_EQ(state.activeSessionId(), "b");
}

TEST(AppStateEffectsTests, APeerWithoutASessionIsWatchedUnderDefault) {
    AppStateFixture fixture;
    EXPECT_EQ(fixture.state->peerDisconnectSessionId(AppStateFixture::permissionEvent(std::nullopt, "t")),
              "default");
    EXPECT_EQ(fixture.state->peerDisconnectSessionId(AppStateFixture::permissionEvent("s", "t")), "s");

    // A Codex thread adopted by a card is watched under that card.
    SessionSnapshot& card = fixture.addCard("codex-card");
    card.source = "codex";
    card.providerSessionId = "thread-1";
    const HookEvent codex = testing::parseHookEvent(
        {{"hook_event_name", "PermissionRequest"}, {"session_id", "thread-1"}, {"_source", "codex"}});
    EXPECT_EQ(fixture.state->peerDisconnectSessionId(codex), "codex-card");
}

} // namespace
} // namespace vidav
