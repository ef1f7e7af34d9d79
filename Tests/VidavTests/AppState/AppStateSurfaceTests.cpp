// What the zidize presents next: permissions, then questions, then completion cards.
#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;

std::vector<std::string> permissionIds(const AppState& state) {
    std::vector<std::string> ids;
    for (const auto& request : state.permissions())
        ids.push_back(request.promptId());
    return ids;
}

std::vector<std::string> questionIds(const AppState& state) {
    std::vector<std::string> ids;
    for (const auto& request : state.questions())
        ids.push_back(request.promptId());
    return ids;
}

TEST(AppStateSurfaceTests, PermissionsComeBeforeQuestionsAndQuestionsBeforeCompletions) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("p");
    fixture.addCard("q");
    fixture.addCard("c");
    state.completions().enqueueCompletion("c");
    ASSERT_EQ(state.surface(), ZidizeSurface::completionCard("c"));
    fixture.queueQuestion("q", "q1");
    fixture.queuePermission("p", "p1");
    state.setSurface(ZidizeSurface::collapsed());
    state.completions().enqueueCompletion("c");

    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("p"));
    state.permissionQueue().clear();
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("q"));
    state.questionQueue().clear();
    state.setSurface(ZidizeSurface::approvalCard("p"));
    state.completions().enqueueCompletion("c");
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("c"));
}

TEST(AppStateSurfaceTests, APromptTheUserIsTypingIntoIsNotReplaced) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    fixture.queueQuestion("a", "qa");
    fixture.queuePermission("b", "pb");
    state.bindDraftKey("qa", "a", PromptKind::question, AppStateFixture::permissionEvent("a", "t"),
                       {"Which?"}, false, std::nullopt);
    state.setSurface(ZidizeSurface::questionCard("a"));

    state.promptDrafts().setDraft("qa", PromptDraft{"", {}});
    EXPECT_TRUE(state.mayOpenSurface(state.surface())) << "an empty draft does not block";
    state.promptDrafts().setDraft("qa", PromptDraft{"typing", {}});
    EXPECT_FALSE(state.mayOpenSurface(state.surface()));
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("a"));

    state.promptDrafts().setDraft("qa", PromptDraft{"", {}});
    state.markPromptEngaged("qa");
    EXPECT_FALSE(state.mayOpenSurface(state.surface())) << "engaged";
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("a"));
    EXPECT_EQ(permissionIds(state), std::vector<std::string>{"pb"});

    state.clearPromptEngagement("qa");
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("b"));
}

TEST(AppStateSurfaceTests, ADismissedSessionIsPassedOverAndShowsNoPrompt) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    fixture.queuePermission("a", "pa");
    fixture.queuePermission("b", "pb");
    state.setSurface(ZidizeSurface::approvalCard("a"));
    state.dismissPermissionPrompt();
    EXPECT_EQ(permissionIds(state), (std::vector<std::string>{"pb", "pa"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("b"));
    EXPECT_FALSE(state.visiblePromptId(ZidizeSurface::approvalCard("a")));

    fixture.queueQuestion("a", "qa");
    state.driverQuestionDismissed(true, "qa");
    EXPECT_FALSE(state.visiblePromptId(ZidizeSurface::questionCard("a")));
    fixture.queueQuestion("a", "qa2");
    EXPECT_EQ(state.visiblePromptId(ZidizeSurface::questionCard("a")), "qa2") << "the next question shows";
    EXPECT_FALSE(state.visiblePromptId(ZidizeSurface::completionCard("a")));
}

TEST(AppStateSurfaceTests, TheCardTheUserLooksAtStaysTheHeadWhenAnotherMayNotOpen) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    fixture.queuePermission("b", "pb");
    fixture.queuePermission("a", "pa");
    fixture.terminals->frontmost.insert("terminal of b");
    state.setSurface(ZidizeSurface::approvalCard("a"));
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.activeSessionId(), "b");
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("a"));
    EXPECT_EQ(permissionIds(state), (std::vector<std::string>{"pa", "pb"}));
}

TEST(AppStateSurfaceTests, TheSessionListStaysOpenForAPresentablePermission) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.queuePermission("a", "pa");
    state.setSurface(ZidizeSurface::sessionList());
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.activeSessionId(), "a");
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
}

TEST(AppStateSurfaceTests, QueuedCompletionsOfGoneCardsAreDropped) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    fixture.addCard("gone");
    state.setSurface(ZidizeSurface::sessionList());
    state.setSurface(ZidizeSurface::approvalCard("x"));
    state.completions().enqueueCompletion("gone");
    state.completions().enqueueCompletion("b");
    state.completions().enqueueCompletion("b");
    EXPECT_EQ(state.completions().completionQueue(), (std::vector<std::string>{"gone", "b"}));
    state.updateSessions([](SessionMap& sessions) { sessions.erase("gone"); });
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("b"));
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::pop);
    EXPECT_TRUE(state.completions().completionQueue().empty());
}

TEST(AppStateSurfaceTests, NothingToPresentCollapsesAPromptCardOnly) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.setSurface(ZidizeSurface::approvalCard("a"));
    EXPECT_FALSE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());

    state.setSurface(ZidizeSurface::completionCard("a"));
    EXPECT_FALSE(state.showNextPending());
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
}

TEST(AppStateSurfaceTests, AQuestionMovesToTheHeadWhenItIsPresented) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    fixture.queueQuestion("a", "qa");
    fixture.queueQuestion("b", "qb");
    state.driverQuestionDismissed(true, "qa");
    EXPECT_TRUE(state.showNextPending());
    EXPECT_EQ(questionIds(state), (std::vector<std::string>{"qb", "qa"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("b"));
    // Admitting the question again brings it back.
    state.driverQuestionDismissed(false, "qa");
    EXPECT_EQ(state.nextVisibleQuestionIndex(), 0u);
    state.restoreQuestionPresentationDismissal("qa");
    EXPECT_EQ(state.dismissedQuestionPromptIds(), std::set<std::string>{"qa"});
    state.restoreQuestionPresentationDismissal("not queued");
    EXPECT_EQ(state.dismissedQuestionPromptIds(), std::set<std::string>{"qa"});
}

TEST(AppStateSurfaceTests, ASecretQuestionBindsNoDraftAndDropsAnOldOne) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const HookEvent event = AppStateFixture::permissionEvent("s", "t");
    state.bindDraftKey("old", "s", PromptKind::question, event, {"Password?"}, false, std::nullopt);
    state.promptDrafts().setDraft("old", PromptDraft{"hunter2", {}});
    state.bindDraftKey("new", "s", PromptKind::question, event, {"Password?"}, true, std::nullopt);
    EXPECT_FALSE(state.promptDrafts().key("new"));
    EXPECT_FALSE(state.promptDrafts().draft("old"));
    EXPECT_FALSE(state.promptDrafts().key("old"));
    EXPECT_TRUE(state.promptDrafts().allDraftsBySession().empty());

    // A prompt asked again with the same texts finds its draft; a native discriminator wins over texts.
    state.bindDraftKey("one", "s", PromptKind::question, event, {"Which?"}, false, std::nullopt);
    state.promptDrafts().setDraft("one", PromptDraft{"left", {}});
    state.bindDraftKey("two", "s", PromptKind::question, event, {"Which?"}, false, std::nullopt);
    EXPECT_EQ(state.promptDrafts().draft("two"), (PromptDraft{"left", {}}));
    state.bindDraftKey("three", "s", PromptKind::question, event, {"Which?"}, false, "native-7");
    EXPECT_EQ(state.promptDrafts().key("three")->discriminator, "native-7");
}

TEST(AppStateSurfaceTests, MarkingTheEngagedPromptAgainTellsNobody) {
    AppStateFixture fixture;
    fixture.state->markPromptEngaged("p");
    EXPECT_EQ(fixture.drainTold(), std::vector<AppStateField>{AppStateField::engagedPromptId});
    fixture.state->markPromptEngaged("p");
    EXPECT_TRUE(fixture.drainTold().empty());
}

TEST(AppStateSurfaceTests, ACardLeavingTheSurfaceMovesItOn) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    state.completions().enqueueCompletion("a");
    ASSERT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    state.driverSessionLeavingSurface("b");
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a")) << "not the shown card";
    state.driverSessionLeavingSurface("a");
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::close);
    ASSERT_TRUE(state.completions().autoCollapseTask());
    EXPECT_TRUE(state.completions().autoCollapseTask()->isCancelled());

    fixture.queuePermission("b", "pb");
    state.setSurface(ZidizeSurface::approvalCard("a"));
    state.driverSessionLeavingSurface("a");
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("b"));
}

} // namespace
} // namespace vidav
