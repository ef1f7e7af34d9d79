// The prompt cards the panel builds, answered through the real AppState and status driver.
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/PromptBars/PromptCards.h"

#include "ScriptedJumpPresenter.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include "Tests/VidavTests/Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Written = std::vector<std::string>;

TEST(PromptCardsTests, TheApprovalCardShowsTheRequestTheSurfacePresentsWithItsOwnSession) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    scenario.working("s2");
    const auto first = scenario.permission("s1", "conn:1");
    const auto second = scenario.permission("s2", "conn:2", std::nullopt);
    ASSERT_EQ(state.permissions().size(), 2u);

    // The surface names the second session while the queue's head is the first's.
    state.setSurface(ZidizeSurface::approvalCard("s2"));
    const auto card = PromptCards::approvalCard(state.panel(), state.panel(), state.surface());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->promptId, "conn:2");
    EXPECT_EQ(card->sessionId, "s2");
    ASSERT_TRUE(card->session);
    EXPECT_EQ(card->tool, "Unknown") << "a request without a tool name";
    EXPECT_EQ(card->queueTotal, 2);
    EXPECT_EQ(card->queuePosition, 1);
    ASSERT_TRUE(card->toolInput);
    EXPECT_EQ((*card->toolInput)["command"], "rm -rf build");

    card->onAllow();
    EXPECT_EQ(*second.written, Written{std::string(StatusReplies::allow)});
    EXPECT_TRUE(first.written->empty()) << "Allow answers the request shown, never the head";
}

TEST(PromptCardsTests, EachActionAnswersTheShownPromptOnce) {
    struct Case {
        std::string name;
        std::function<void(const ApprovalCardModel&)> act;
        bool answers;
    };
    for (const Case& c : {Case{"allow", [](const auto& card) { card.onAllow(); }, true},
                          Case{"always", [](const auto& card) { card.onAlwaysAllow(); }, true},
                          Case{"deny", [](const auto& card) { card.onDeny(); }, true},
                          Case{"dismiss", [](const auto& card) { card.onDismiss(); }, false}}) {
        SCOPED_TRACE(c.name);
        testing::PanelHookScenario scenario;
        scenario.working("s1");
        const auto held = scenario.permission("s1", "conn:7");
        scenario.state->setSurface(ZidizeSurface::approvalCard("s1"));
        const auto card = PromptCards::approvalCard(scenario.state->panel(), scenario.state->panel(),
                                                    scenario.state->surface());
        ASSERT_TRUE(card);
        EXPECT_EQ(card->tool, "Bash");
        c.act(*card);
        EXPECT_EQ(held.written->size(), c.answers ? 1u : 0u);
        if (c.name == "deny") {
            EXPECT_EQ(held.written->front(), StatusReplies::deny);
        }
        EXPECT_EQ(scenario.state->permissions().empty(), c.answers);
    }
}

TEST(PromptCardsTests, NoApprovalCardWithoutARequestForTheSurface) {
    testing::PanelHookScenario scenario;
    scenario.working("s1");
    EXPECT_FALSE(PromptCards::approvalCard(scenario.state->panel(), scenario.state->panel(),
                                           ZidizeSurface::approvalCard("s1")));
    const auto held = scenario.permission("s1", "conn:1");
    EXPECT_FALSE(PromptCards::approvalCard(scenario.state->panel(), scenario.state->panel(),
                                           ZidizeSurface::sessionList()));
    EXPECT_FALSE(PromptCards::approvalCard(scenario.state->panel(), scenario.state->panel(),
                                           ZidizeSurface::approvalCard("other")));
}

struct FakeController : CodexQuestionController {
    std::set<std::string> interactive, submitting, uncertain;
    bool isInteractive(const std::string& promptId) const override { return interactive.contains(promptId); }
    const std::set<std::string>& submittingPromptIds() const override { return submitting; }
    const std::set<std::string>& deliveryUncertainPromptIds() const override { return uncertain; }
};

TEST(PromptCardsTests, ACodexCommandLineQuestionAnswersOnlyThroughAnInteractiveController) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    state.questionQueue().emplace_back(
        testing::parseHookEvent({{"hook_event_name", "Notification"}, {"session_id", "s1"}}),
        QuestionPayload{.question = "Proceed?"}, QuestionResolution::codexCLI(), "codex:1", false);
    const auto surface = ZidizeSurface::questionCard("s1");

    const auto alone = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                 surface, nullptr);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->question.question, "Proceed?");
    EXPECT_TRUE(alone->returnToCodex);
    EXPECT_FALSE(alone->answerEnabled);
    EXPECT_FALSE(alone->isSubmitting);
    EXPECT_FALSE(alone->deliveryUncertain);

    FakeController controller;
    controller.submitting = {"codex:1"};
    EXPECT_FALSE(PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                           surface, &controller)
                     ->answerEnabled);
    controller.interactive = {"codex:1"};
    const auto driven = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                  surface, &controller);
    EXPECT_TRUE(driven->answerEnabled);
    EXPECT_TRUE(driven->isSubmitting);
    EXPECT_FALSE(driven->deliveryUncertain);
}

TEST(PromptCardsTests, LosingFocusClearsTheEngagedPromptOnlyWhenItIsThisOne) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    const auto held = scenario.queueQuestion("s1", "conn:q");
    const auto card = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                ZidizeSurface::questionCard("s1"), nullptr);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->answerEnabled);

    card->onFocusChanged(true);
    EXPECT_EQ(state.engagedPromptId(), "conn:q");
    card->onFocusChanged(false);
    EXPECT_EQ(state.engagedPromptId(), std::nullopt);

    state.setEngagedPromptId("conn:other");
    card->onFocusChanged(false);
    EXPECT_EQ(state.engagedPromptId(), "conn:other");

    card->onAnswer("yes");
    EXPECT_EQ(held.written->size(), 1u);
    EXPECT_FALSE(PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                           ZidizeSurface::questionCard("s1"), nullptr))
        << "an answered question leaves no card";
}

TEST(PromptCardsTests, AMultiQuestionAskShowsEveryQuestionAndAnswersThemTogether) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    const auto held = scenario.askUserQuestion(
        "s1", "conn:ask",
        JSONValue::array({{{"question", "Which colour?"},
                           {"header", "Colour"},
                           {"options", JSONValue::array({{{"label", "Red"}}, {{"label", "Blue"}}})}},
                          {{"question", "Which size?"}, {"header", "Size"}}}));
    ASSERT_EQ(state.surface(), ZidizeSurface::questionCard("s1"));
    const auto card = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                state.surface(), nullptr);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isPreview);
    EXPECT_EQ(card->promptId, "conn:ask");
    EXPECT_EQ(card->question.question, "Which colour?");
    ASSERT_EQ(card->allQuestions.size(), 2u);
    EXPECT_EQ(card->allQuestions[1].payload.question, "Which size?");
    EXPECT_EQ(card->accent, VidavTheme::needsYou);
    EXPECT_FALSE(card->answerInChatGPT) << "no Codex wait without the Codex integration";
    EXPECT_FALSE(card->backgroundNote);

    card->onAnswerMulti({{"Which colour?", "Blue"}, {"Which size?", "Large"}});
    ASSERT_EQ(held.written->size(), 1u);
    EXPECT_NE(held.written->front().find("Blue"), std::string::npos) << held.written->front();
    EXPECT_NE(held.written->front().find("Large"), std::string::npos) << held.written->front();
    EXPECT_TRUE(state.questions().empty());
}

/// A command-line question controller that answers every question from the panel.
struct InteractiveCodexQuestions : CodexCLIQuestionsController {
    std::set<std::string> submitting;
    CodexCLIConnectionState connectionState() const override { return CodexCLIConnectionState::connected; }
    void reconcileEnablement() override {}
    void checkConnection() override {}
    void submit(const std::map<std::string, std::vector<std::string>>&, const std::string&) override {}
    void returnToCodex(const std::string&) override {}
    void abandon(const std::string&) override {}
    void projectPendingQuestions() override {}
    bool isInteractive(const std::string&) const override { return true; }
    const std::set<std::string>& submittingPromptIds() const override { return submitting; }
};

struct CodexQuestions : CodexIntegration {
    InteractiveCodexQuestions controller;
    CodexCLIQuestionsController* cliQuestionsController() override { return &controller; }
};

TEST(PromptCardsTests, TheCodexHintsFollowWhereTheWaitIsAnswered) {
    auto codex = std::make_shared<CodexQuestions>();
    testing::PanelHookScenario scenario([&](AppStateServices& services) { services.codex = codex; });
    AppState& state = *scenario.state;
    // s1 waits in the desktop app (its wait came from the app's rollout, no terminal); s2 in a terminal.
    for (const char* id : {"s1", "s2"}) {
        auto& card = scenario.addCard(id);
        card.source = "codex";
        card.status = AgentActivity::needsInput;
    }
    state.updateSessions([](SessionMap& sessions) {
        sessions.at("s1").codexWaitRaisedFromAppRollout = true;
        sessions.at("s2").termBundleId = "org.gnome.Terminal";
    });
    const auto queue = [&](const std::string& sessionId, const std::string& promptId) {
        state.questionQueue().emplace_back(
            testing::parseHookEvent({{"hook_event_name", "Notification"}, {"session_id", sessionId}}),
            QuestionPayload{"Which one?"}, QuestionResolution::codexCLI(), promptId, false);
    };
    queue("s1", "codex-cli-question:a");
    queue("s2", "codex-cli-question:b");

    const auto shown = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                 ZidizeSurface::questionCard("s1"), nullptr);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->answerInChatGPT);
    EXPECT_FALSE(shown->backgroundNote) << "answered in the desktop app, not from the panel";
    const auto other = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                 ZidizeSurface::questionCard("s2"), nullptr);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->answerInChatGPT);
    EXPECT_TRUE(other->backgroundNote);

    // While its answer is being written, the note goes.
    codex->controller.submitting.insert("codex-cli-question:b");
    EXPECT_FALSE(PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                           ZidizeSurface::questionCard("s2"), nullptr)
                     ->backgroundNote);
}

TEST(PromptCardsTests, JumpingReachesTheSessionOnlyWhileItIsHeld) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    const auto held = scenario.queueQuestion("s1", "conn:q");
    const auto surface = ZidizeSurface::questionCard("s1");
    EXPECT_FALSE(PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                           surface, nullptr)
                     ->onJump)
        << "no presenter, no jump";

    ScriptedJumpPresenter jumps;
    const auto card = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                surface, nullptr, &jumps);
    ASSERT_TRUE(card && card->onJump);
    card->onJump();
    EXPECT_EQ(jumps.jumpedSessionIds(), std::vector<std::string>{"s1"});

    state.updateSessions([](SessionMap& sessions) { sessions.erase("s1"); });
    card->onJump();
    EXPECT_EQ(jumps.jumpedSessionIds(), std::vector<std::string>{"s1"}) << "the session has gone";
}

TEST(PromptCardsTests, ThePreviewShowsOnlyWithoutAVisibleQuestion) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    const auto held = scenario.queueQuestion("s1", "conn:q");
    const auto surface = ZidizeSurface::questionCard("s1");
    scenario.drainTold();
    state.codexCLIQuestions().setPreviewQuestionPayload(
        QuestionPayload{.question = "Sample?", .options = std::vector<std::string>{"Yes", "No"}});
    const auto told = scenario.drainTold();
    EXPECT_NE(std::ranges::find(told, AppStateField::previewQuestionPayload), told.end());

    const auto real = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                surface, nullptr);
    ASSERT_TRUE(real);
    EXPECT_FALSE(real->isPreview) << "a visible question wins over the preview";
    EXPECT_EQ(real->promptId, "conn:q");

    // Answered elsewhere: the next evaluation finds no visible question.
    state.answerQuestion("from the terminal", "conn:q");
    ASSERT_EQ(held.written->size(), 1u);
    const auto preview = PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                                   surface, nullptr);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isPreview);
    EXPECT_EQ(preview->promptId, "");
    EXPECT_EQ(preview->question.question, "Sample?");
    EXPECT_EQ(preview->question.options, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(preview->allQuestions.empty());
    EXPECT_EQ(preview->sessionSource, "claude");
    EXPECT_EQ(preview->sessionContext, "/work/project");
    EXPECT_EQ(preview->queuePosition, 1);
    EXPECT_EQ(preview->queueTotal, 1);
    EXPECT_TRUE(preview->answerEnabled);
    EXPECT_FALSE(preview->returnToCodex || preview->answerInChatGPT || preview->isSubmitting ||
                 preview->deliveryUncertain || preview->backgroundNote || preview->isChildTaskAsk);
    EXPECT_FALSE(preview->onJump);

    // The sample answers nothing and engages nothing.
    scenario.working("s2");
    const auto other = scenario.queueQuestion("s2", "conn:r");
    preview->onAnswer("yes");
    preview->onSkip();
    preview->onFocusChanged(true);
    EXPECT_TRUE(other.written->empty());
    EXPECT_EQ(state.engagedPromptId(), std::nullopt);

    state.codexCLIQuestions().setPreviewQuestionPayload(std::nullopt);
    EXPECT_FALSE(PromptCards::questionCard(state.panel(), state.panel(), state.panel(), state.panel(),
                                           surface, nullptr))
        << "neither a question nor a preview";
}

} // namespace
} // namespace vidav
