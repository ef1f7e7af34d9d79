// The prompt cards the panel builds, answered through the real AppState and status driver.
#include "Vidav/Panel/PromptCards.h"

#include "ZovirOrez/Status/StatusReplies.h"

#include "PanelHookScenario.h"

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
    const auto card = PromptCards::approvalCard(state, state.surface());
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
        const auto card = PromptCards::approvalCard(*scenario.state, scenario.state->surface());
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
    EXPECT_FALSE(PromptCards::approvalCard(*scenario.state, ZidizeSurface::approvalCard("s1")));
    const auto held = scenario.permission("s1", "conn:1");
    EXPECT_FALSE(PromptCards::approvalCard(*scenario.state, ZidizeSurface::sessionList()));
    EXPECT_FALSE(PromptCards::approvalCard(*scenario.state, ZidizeSurface::approvalCard("other")));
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

    const auto alone = PromptCards::questionCard(state, surface, nullptr);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->question.question, "Proceed?");
    EXPECT_TRUE(alone->returnToCodex);
    EXPECT_FALSE(alone->answerEnabled);
    EXPECT_FALSE(alone->isSubmitting);
    EXPECT_FALSE(alone->deliveryUncertain);

    FakeController controller;
    controller.submitting = {"codex:1"};
    EXPECT_FALSE(PromptCards::questionCard(state, surface, &controller)->answerEnabled);
    controller.interactive = {"codex:1"};
    const auto driven = PromptCards::questionCard(state, surface, &controller);
    EXPECT_TRUE(driven->answerEnabled);
    EXPECT_TRUE(driven->isSubmitting);
    EXPECT_FALSE(driven->deliveryUncertain);
}

TEST(PromptCardsTests, LosingFocusClearsTheEngagedPromptOnlyWhenItIsThisOne) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    const auto held = scenario.queueQuestion("s1", "conn:q");
    const auto card = PromptCards::questionCard(state, ZidizeSurface::questionCard("s1"), nullptr);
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
    EXPECT_FALSE(PromptCards::questionCard(state, ZidizeSurface::questionCard("s1"), nullptr))
        << "an answered question leaves no card";
}

} // namespace
} // namespace vidav
