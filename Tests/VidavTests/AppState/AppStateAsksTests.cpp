// The application's side of held asks: the first ask's reactions, dismissal, abandonment and the answers.
#include "AppStateTestSupport.h"

#include "ZovirOrez/Status/StatusReplies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;
using Written = std::vector<std::string>;

TEST(AppStateAsksTests, TheFirstPermissionFocusesItsCardOpensTheApprovalCardAndPlaysOnce) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("s");
    const auto connection = fixture.queuePermission("s", "conn:1");
    state.driverFirstAskQueued(PromptKind::permission, "s", state.permissions().front().event());
    EXPECT_EQ(state.activeSessionId(), "s");
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("s"));
    EXPECT_FALSE(state.surfaceAnimation()) << "an approval card opens without animation";
    EXPECT_EQ(fixture.sounds->played, std::vector<std::string>{"PermissionRequest"});
    EXPECT_TRUE(connection.written->empty());
}

TEST(AppStateAsksTests, TheFirstAskOpensOnlyWhereItMay) {
    struct Case {
        const char* name;
        PromptKind kind;
        ZidizeSurface before;
        bool terminalFrontmost;
        bool smartSuppress;
        bool autoOpenOnQuestion;
        ZidizeSurface after;
        std::optional<NotchAnimation> animation;
    };
    const auto list = ZidizeSurface::sessionList();
    const auto collapsed = ZidizeSurface::collapsed();
    const std::vector<Case> cases{
        {"list stays open", PromptKind::permission, list, false, true, true, list, std::nullopt},
        {"own terminal in front", PromptKind::permission, collapsed, true, true, true, collapsed,
         std::nullopt},
        {"suppression off", PromptKind::permission, collapsed, true, false, true,
         ZidizeSurface::approvalCard("s"), std::nullopt},
        {"question", PromptKind::question, collapsed, false, true, true, ZidizeSurface::questionCard("s"),
         NotchAnimation::open},
        {"question over the list", PromptKind::question, list, false, true, true,
         ZidizeSurface::questionCard("s"), NotchAnimation::open},
        {"questions do not open", PromptKind::question, collapsed, false, true, false, collapsed,
         std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AppStateFixture fixture;
        AppState& state = *fixture.state;
        fixture.settings.setValue("smartSuppress", testCase.smartSuppress);
        fixture.settings.setValue("autoOpenOnQuestion", testCase.autoOpenOnQuestion);
        fixture.addCard("s");
        if (testCase.terminalFrontmost)
            fixture.terminals->frontmost.insert("terminal of s");
        state.setSurface(testCase.before);
        state.driverFirstAskQueued(testCase.kind, "s", AppStateFixture::permissionEvent("s", "t"));
        EXPECT_EQ(state.activeSessionId(), "s");
        EXPECT_EQ(state.surface(), testCase.after) << describe(state.surface());
        EXPECT_EQ(state.surfaceAnimation(), testCase.animation);
        EXPECT_EQ(fixture.sounds->played, std::vector<std::string>{"PermissionRequest"});
    }
}

TEST(AppStateAsksTests, AFirstAskDoesNotTakeAPromptTheUserIsTypingInto) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.queueQuestion("a", "qa");
    state.bindDraftKey("qa", "a", PromptKind::question, AppStateFixture::permissionEvent("a", "t"),
                       {"Which?"}, false, std::nullopt);
    state.promptDrafts().setDraft("qa", PromptDraft{"half an answer", {}});
    state.setSurface(ZidizeSurface::questionCard("a"));
    state.setActiveSessionId("a");
    fixture.queuePermission("b", "pb");
    state.driverFirstAskQueued(PromptKind::permission, "b", state.permissions().front().event());
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("a"));
    EXPECT_EQ(state.activeSessionId(), "a");
    EXPECT_EQ(fixture.sounds->played, std::vector<std::string>{"PermissionRequest"});
}

TEST(AppStateAsksTests, DismissingTheShownPermissionCollapsesOrShowsTheNextWhileHooksWait) {
    {
        AppStateFixture fixture;
        AppState& state = *fixture.state;
        const auto held = fixture.queuePermission("a", "pa");
        state.setSurface(ZidizeSurface::approvalCard("a"));
        state.dismissPermissionPrompt();
        EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
        EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::close);
        EXPECT_EQ(state.dismissedPermissionSessionIds(), std::set<std::string>{"a"});
        EXPECT_EQ(state.permissions().size(), 1u);
        EXPECT_TRUE(held.written->empty());
        EXPECT_EQ(state.derivedStateRefreshCount(), 1u);

        // A new permission of the session makes it presentable again.
        state.driverPermissionsDrained("a");
        EXPECT_TRUE(state.dismissedPermissionSessionIds().empty());
        EXPECT_EQ(state.visiblePromptId(ZidizeSurface::approvalCard("a")), "pa");
    }
    {
        AppStateFixture fixture;
        AppState& state = *fixture.state;
        fixture.addCard("a");
        fixture.addCard("b");
        const auto heldA = fixture.queuePermission("a", "pa");
        const auto heldB = fixture.queuePermission("b", "pb");
        state.setSurface(ZidizeSurface::approvalCard("a"));
        state.dismissPermissionPrompt();
        EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("b"));
        EXPECT_EQ(state.activeSessionId(), "b");
        EXPECT_EQ(state.permissions().front().promptId(), "pb");
        EXPECT_TRUE(heldA.written->empty());
        EXPECT_TRUE(heldB.written->empty());
    }
}

// At quit the server applies every request still waiting in one go: hundreds of asks and withdrawals
// with nobody looking in between. Under a hold the summary is brought up to date once, at its end.
TEST(AppStateAsksTests, AsksAndWithdrawalsUnderARefreshHoldBringTheSummaryUpToDateOnceAtItsEnd) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const auto before = state.derivedStateRefreshCount();
    {
        const AppState::DerivedRefreshHold outer(state);
        const AppState::DerivedRefreshHold inner(state);
        for (int ask = 0; ask < 20; ++ask)
            state.handlePermissionRequest(
                AppStateFixture::permissionEvent("s" + std::to_string(ask), "t" + std::to_string(ask)),
                "conn:" + std::to_string(ask), ReplyChannel([](std::string) {}));
        for (int ask = 0; ask < 10; ++ask)
            state.handlePeerDisconnect("s" + std::to_string(ask), "conn:" + std::to_string(ask));
        EXPECT_EQ(state.derivedStateRefreshCount(), before);
    }
    EXPECT_EQ(state.derivedStateRefreshCount(), before + 1);
    EXPECT_EQ(state.permissions().size(), 10u);
    EXPECT_EQ(state.totalSessionCount(), static_cast<std::int64_t>(state.cards().size()));
    EXPECT_EQ(state.status(), AgentActivity::needsInput);
}

TEST(AppStateAsksTests, DismissingWithNothingQueuedDoesNothing) {
    AppStateFixture fixture;
    fixture.state->setSurface(ZidizeSurface::sessionList());
    fixture.state->dismissPermissionPrompt();
    EXPECT_EQ(fixture.state->surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(fixture.state->derivedStateRefreshCount(), 0u);
}

TEST(AppStateAsksTests, AnAbandonedQuestionIsGivenUpOnItsOwnChannelOnce) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const auto askUser = fixture.queueQuestion("s", "q1", true);
    const auto notification = fixture.queueQuestion("s", "q2", false);
    std::vector<std::optional<StatusDriverAnswers>> appServerReplies;
    state.questionQueue().emplace_back(
        AppStateFixture::permissionEvent("s", "t3"), QuestionPayload{},
        QuestionResolution::codexAppServer([&](QuestionResolution::CodexAnswers answers) {
            appServerReplies.push_back(std::move(answers));
        }),
        "q3", false);
    const std::vector<QuestionRequest> questions = state.questions();
    for (const auto& question : questions)
        state.abandonQuestion(question, "s", "sessionEnded");
    state.abandonQuestion(questions[0], "s", "again");

    EXPECT_EQ(*askUser.written, Written{std::string(StatusReplies::deny)});
    EXPECT_EQ(askUser.written->front().size(), 91u);
    EXPECT_EQ(*notification.written, Written{"{}"});
    ASSERT_EQ(appServerReplies.size(), 1u);
    EXPECT_FALSE(appServerReplies.front()) << "cancelled";
    EXPECT_EQ(fixture.logLines, (std::vector<std::string>{
                                    "AppState: permission deny reason=drainQuestions(sessionEnded) session=s "
                                    "tool=AskUserQuestion",
                                    "AppState: permission deny reason=drainQuestions(again) session=s "
                                    "tool=AskUserQuestion"}));
}

TEST(AppStateAsksTests, AnswersResumeTheHookOnceAndLeaveOtherChannelsAlone) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const auto permission = fixture.queuePermission("s", "p");
    const PermissionRequest request = state.permissions().front();
    state.answerPermission(request, StatusReplies::allow);
    state.answerPermission(request, StatusReplies::deny);
    EXPECT_EQ(*permission.written, Written{std::string(StatusReplies::allow)});

    const auto question = fixture.queueQuestion("s", "q");
    state.answerQuestion(state.questions().front(), "{\"a\":1}");
    EXPECT_EQ(*question.written, Written{"{\"a\":1}"});

    int appServerCalls = 0;
    const QuestionRequest appServer(AppStateFixture::permissionEvent("s", "t"), QuestionPayload{},
                                    QuestionResolution::codexAppServer([&](auto) { ++appServerCalls; }), "x",
                                    false);
    state.answerQuestion(appServer, "{}");
    EXPECT_EQ(appServerCalls, 0);
    state.resolveCodexAppServerQuestion(appServer, StatusDriverAnswers{{"q", {"yes"}}});
    EXPECT_EQ(appServerCalls, 1);
}

TEST(AppStateAsksTests, TheHeadPermissionLeavingCollapsesAnEmptyApprovalCard) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.setSurface(ZidizeSurface::approvalCard("a"));
    state.driverPermissionHeadLeft();
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());

    state.setSurface(ZidizeSurface::sessionList());
    state.driverPermissionHeadLeft();
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());

    fixture.addCard("b");
    fixture.queuePermission("b", "pb");
    state.setSurface(ZidizeSurface::approvalCard("a"));
    state.driverPermissionHeadLeft();
    EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("b"));
}

TEST(AppStateAsksTests, APlugInPayloadFindsTheCardOfItsProcess) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const auto addCard = [&](const std::string& id, AgentActivity status, int startSecond, std::int32_t pid) {
        fixture.clock.set(testing::kAppStateStart + std::chrono::seconds(startSecond));
        SessionSnapshot& card = fixture.addCard(id, status);
        card.cliPid = pid;
        card.source = "claude";
    };
    addCard("idle-early", AgentActivity::idle, 0, 10);
    addCard("working-late", AgentActivity::working, 20, 10);
    addCard("working-early", AgentActivity::working, 10, 10);
    addCard("other-pid", AgentActivity::working, 0, 11);
    fixture.clock.set(testing::kAppStateStart + std::chrono::seconds(30));

    EXPECT_EQ(state.findSessionId("claude", 10, std::nullopt, false), "working-early");
    EXPECT_EQ(state.findSessionId("claude", 10, "working-early", true), "working-late");
    EXPECT_EQ(state.findSessionId("claude", 11, "other-pid", false), std::nullopt);
    EXPECT_EQ(state.findSessionId("codex", 10, std::nullopt, false), std::nullopt);
    EXPECT_EQ(state.findSessionId(std::nullopt, 10, std::nullopt, false), std::nullopt);
    EXPECT_EQ(state.findSessionId("claude", 10 + (std::int64_t{1} << 32), std::nullopt, false), std::nullopt);

    fixture.clock.set(testing::kAppStateStart + std::chrono::seconds(20 + 301));
    EXPECT_EQ(state.findSessionId("claude", 10, std::nullopt, false), std::nullopt) << "quiet for too long";
}

} // namespace
} // namespace vidav
