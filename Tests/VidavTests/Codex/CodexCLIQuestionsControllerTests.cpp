// The Codex command-line question controller over the real AppState and status driver: switching on and off,
// projecting questions into the queue, and answering them.
#include "Tests/VidavTests/Codex/CodexCLIQuestionsTestSupport.h"

#include "ScriptedJumpPresenter.h"
#include "TestSupport.h"
#include "Vidav/Codex/CodexCLIQuestionCards.h"

#include <gtest/gtest.h>

#include <regex>

namespace vidav {
namespace {

using testing::CLIQuestionsFixture;
using testing::identity;
using testing::kThread;
using testing::question;
using State = CodexCLIConnectionState;

// ---- Switching on and off ----

TEST(CodexCLIQuestionsEnablementTests, OneControllerAndNoServiceWhileOff) {
    CLIQuestionsFixture f;
    CodexCLIQuestionsController* first = f.state().codexCLIQuestions().start();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f.state().codexCLIQuestions().start(), first);
    EXPECT_EQ(f.controller().service(), nullptr);
    EXPECT_TRUE(f.services.empty());
    EXPECT_EQ(first->connectionState(), State::disconnected);
    EXPECT_FALSE(f.controller().enabled());
}

TEST(CodexCLIQuestionsEnablementTests, SwitchingOnConnectsToTheControlSocketUnderTheCodexHome) {
    CLIQuestionsFixture f;
    testing::TemporaryDirectory home{"vidav-codex-home"};
    f.codex->cliQuestionsSetup.serviceFactory = nullptr;
    f.codex->cliQuestionsSetup.codexHome = home.path().string();
    std::vector<std::string> opened;
    f.codex->cliQuestionsSetup.transportFactory = [&](const std::string& path) {
        opened.push_back(path);
        return std::shared_ptr<CodexControlSocketTransporting>();
    };
    f.setEnabled(true);
    EXPECT_EQ(opened,
              std::vector<std::string>{home.path().string() + "/app-server-control/app-server-control.sock"});
    // No transport: the coordinator reports the socket unavailable, and the controller mirrors it.
    EXPECT_EQ(f.controller().connectionState(), State::unavailable);
    f.controller().checkConnection();
    EXPECT_EQ(opened.size(), 2U);
}

TEST(CodexCLIQuestionsEnablementTests, OnOffOnKeepsPromptsDemotedAtOff) {
    CLIQuestionsFixture f;
    f.codexCard(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);
    EXPECT_TRUE(f.controller().isInteractive(promptId));

    f.setEnabled(false);
    EXPECT_EQ(f.services.at(0)->disconnects, 1);
    EXPECT_EQ(f.controller().service(), nullptr);
    EXPECT_FALSE(f.controller().isInteractive(promptId));
    EXPECT_EQ(f.controller().connectionState(), State::disconnected);
    // The projected question stays shown.
    EXPECT_EQ(f.queuedPromptIds(), std::vector<std::string>{promptId});

    f.enableConnected();
    ASSERT_EQ(f.services.size(), 2U);
    EXPECT_EQ(f.service().checks, 1);
    EXPECT_FALSE(f.controller().isInteractive(promptId));
}

TEST(CodexCLIQuestionsEnablementTests, SwitchingOnAdoptsTheLegacyPromptOfAnAttachedRollout) {
    CLIQuestionsFixture f;
    testing::TemporaryDirectory folder{"vidav-rollout"};
    const auto rollout = folder.path() / "rollout.jsonl";
    testing::writeFile(
        rollout, R"({"type":"response_item","payload":{"type":"function_call","name":"request_user_input",)"
                 R"("call_id":"call-9","arguments":"{\"questions\":[{\"id\":\"c\",\"header\":\"Colour\",)"
                 R"(\"question\":\"Which?\",\"options\":[{\"label\":\"Red\"}]}]}"}})"
                 "\n");
    SessionSnapshot& card = f.codexCard(kThread);
    card.transcriptPath = rollout.string();
    const std::string legacy = SessionSnapshot::legacyPromptId(PromptKind::question, kThread);
    f.state().promptInput(StatusInput::promptOpened(OpenPrompt{legacy, PromptKind::question,
                                                               PromptOrigin::socket, f.app.clock.now()}),
                          kThread);

    f.setEnabled(true);
    EXPECT_EQ(f.controller().rolloutWaitPrompt(kThread, "call-9"), legacy);
    // Seeding comes first, then the connection check; the adopted prompt is silent and stays.
    EXPECT_EQ(f.service().checks, 1);
    EXPECT_EQ(f.questionSounds(), 0U);
    EXPECT_EQ(f.openPromptIds(kThread), std::vector<std::string>{legacy});
    EXPECT_TRUE(f.controller().ownsSession(kThread));
}

TEST(CodexCLIQuestionsEnablementTests, WhichCardsTheDesktopAppOwns) {
    struct Case {
        std::string key;
        std::string source;
        std::optional<std::string> bundle;
        bool guess;
        std::optional<std::string> provider;
        bool ownedByApp;
        bool canResume;
    };
    const std::string t = kThread;
    const std::vector<Case> cases{
        {t, "codex", std::nullopt, false, std::nullopt, false, true},
        {t, "codex", "com.openai.codex", false, std::nullopt, true, false},
        {t, "codex", "com.openai.codex", true, std::nullopt, false, true},
        {"codexapp:" + t, "codex", std::nullopt, false, std::nullopt, false, false},
        {"other", "codex", "com.openai.codex", false, t, true, false},
        {"other", "codex", "com.openai.codex", false, "another", true, true},
        {t, "claude", "com.openai.codex", false, std::nullopt, false, true},
        {"codexapp:" + t, "claude", std::nullopt, false, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SessionSnapshot card(std::nullopt, VidavClock::system());
        card.source = c.source;
        card.termBundleId = c.bundle;
        card.codexAppBundleIsProcessGuess = c.guess;
        card.providerSessionId = c.provider;
        EXPECT_EQ(CodexCLIQuestionCards::codexAppOwnsCard(card), c.ownedByApp) << c.key << " " << c.source;
        const SessionMap cards{{c.key, card}};
        EXPECT_EQ(CodexCLIQuestionCards::canResumeThread(cards, t), c.canResume) << c.key << " " << c.source;
    }
    // A terminal card of the thread does not make a desktop-app card of it joinable.
    SessionSnapshot terminal(std::nullopt, VidavClock::system());
    terminal.source = "codex";
    EXPECT_FALSE(CodexCLIQuestionCards::canResumeThread({{t, terminal}, {"codexapp:" + t, terminal}}, t));
    EXPECT_TRUE(CodexCLIQuestionCards::canResumeThread({}, t));
}

// ---- Projection into the queue ----

TEST(CodexCLIQuestionsProjectionTests, AQuestionBecomesAQueuedCodexQuestionOnItsCard) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));

    ASSERT_EQ(f.state().questions().size(), 1U);
    const QuestionRequest& queued = f.state().questions().front();
    EXPECT_TRUE(std::regex_match(
        queued.promptId(), std::regex("codex-cli-question:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                      "[0-9A-F]{12}")))
        << queued.promptId();
    EXPECT_TRUE(queued.isCodexCLI());
    EXPECT_FALSE(queued.isFromPermission());
    EXPECT_EQ(JSONValue(queued.event().rawJSON).dump(),
              R"({"hook_event_name":"Notification","session_id":")" + kThread +
                  R"(","tool_use_id":"call-1"})");
    EXPECT_EQ(queued.question().question, "Which colour?");
    EXPECT_EQ(queued.question().options, (std::vector<std::string>{"Red", "Blue"}));
    EXPECT_EQ(queued.question().descriptions, (std::vector<std::string>{"warm", "cool"}));
    ASSERT_TRUE(queued.askUserQuestionState());
    EXPECT_EQ(queued.askUserQuestionState()->items.at(0).answerKey, "colour");
    EXPECT_TRUE(queued.askUserQuestionState()->items.at(0).allowsOther);
    EXPECT_FALSE(queued.askUserQuestionState()->items.at(0).multiSelect);

    const SessionSnapshot& card = f.state().cards().at(kThread);
    EXPECT_EQ(card.status, AgentActivity::needsInput);
    EXPECT_EQ(f.openPromptIds(kThread), std::vector<std::string>{queued.promptId()});
    EXPECT_EQ(card.codexQuestionHeader, "Which colour?");
    EXPECT_EQ(f.questionSounds(), 1U);
    EXPECT_EQ(f.state().surface(), ZidizeSurface::questionCard(kThread));
    EXPECT_TRUE(f.controller().isInteractive(queued.promptId()));
    EXPECT_TRUE(f.state().panel().codexCLIHasUsableQuestion(kThread));
    EXPECT_TRUE(f.controller().ownsSession(kThread));
}

TEST(CodexCLIQuestionsProjectionTests, TheFirstEligibleCardInKeyOrderTakesTheQuestion) {
    CLIQuestionsFixture f;
    f.codexCard("c-terminal", kThread);
    f.codexCard("b-terminal", kThread);
    f.codexCard("a-desktop", kThread).termBundleId = "com.openai.codex";
    f.codexCard("codexapp:" + kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);
    EXPECT_EQ(f.controller().projectedSession(promptId), "b-terminal");
    EXPECT_TRUE(f.state().panel().codexCLIHasUsableQuestion("b-terminal"));

    // A card that sorts first now takes the thread: the prompt stays where it is but cannot be answered.
    f.codexCard("a-terminal", kThread);
    EXPECT_FALSE(f.controller().isInteractive(promptId));
    EXPECT_FALSE(f.state().panel().codexCLIHasUsableQuestion("b-terminal"));
}

TEST(CodexCLIQuestionsProjectionTests, AQuestionWithoutACardWaitsForTheNextHookEvent) {
    CLIQuestionsFixture f;
    f.enableConnected();
    f.ask(question(identity("call-1")));
    EXPECT_TRUE(f.state().questions().empty());
    EXPECT_EQ(f.questionSounds(), 0U);

    f.codexHook(kThread);
    ASSERT_EQ(f.state().questions().size(), 1U);
    EXPECT_EQ(f.questionSounds(), 1U);
    EXPECT_EQ(f.state().surface(), ZidizeSurface::questionCard(kThread));
    EXPECT_EQ(f.state().activeSessionId(), kThread);

    // Later hook events project nothing new and play nothing.
    f.codexHook(kThread);
    EXPECT_EQ(f.state().questions().size(), 1U);
    EXPECT_EQ(f.questionSounds(), 1U);
}

TEST(CodexCLIQuestionsProjectionTests, OnePassQueuesInArrivalOrderAndOpensNothingForLaterOnes) {
    CLIQuestionsFixture f;
    f.enableConnected();
    std::vector<std::string> items{"zeta", "alpha", "mid", "beta"};
    for (std::size_t k = 0; k < items.size(); ++k)
        f.ask(question(identity(items[k], static_cast<std::int64_t>(k + 1)), "Q " + items[k]));
    f.codexHook(kThread);
    std::vector<std::string> asked;
    for (const auto& queued : f.state().questions())
        asked.push_back(queued.question().question);
    EXPECT_EQ(asked, (std::vector<std::string>{"Q zeta", "Q alpha", "Q mid", "Q beta"}));
    // One sound per question, each announced once.
    EXPECT_EQ(f.questionSounds(), 4U);
}

TEST(CodexCLIQuestionsProjectionTests, ARedeliveryKeepsPlaceEngagementDismissalAndDraft) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1", 1)));
    f.ask(question(identity("call-2", 2), "Second?"));
    const std::string first = f.queuedPromptIds().at(0);
    f.state().dismissQuestionPrompt(first);
    f.state().markPromptEngaged(first);
    // Dismissing moves the question within the queue; its place now is the one the re-delivery keeps.
    const auto before = f.queuedPromptIds();
    const auto place = std::ranges::find(before, first) - before.begin();
    PromptDraft typed;
    typed.text = "Green, please";
    f.state().promptDrafts().setDraft(first, typed);
    const auto soundsBefore = f.questionSounds();

    // The connection drops and Codex offers the same open question again under a new request.
    f.service().deliver(CodexCLIQuestionEvent::connection(State::unavailable));
    EXPECT_FALSE(f.controller().isInteractive(first));
    f.service().deliver(CodexCLIQuestionEvent::connection(State::connected));
    f.ask(question(identity("call-1", 7, "conn-2")));

    const auto queued = f.queuedPromptIds();
    ASSERT_EQ(queued.size(), 2U);
    const std::string renewed = queued.at(static_cast<std::size_t>(place));
    EXPECT_NE(renewed, first);
    EXPECT_EQ(queued.at(1 - static_cast<std::size_t>(place)), before.at(1 - static_cast<std::size_t>(place)));
    const auto open = f.openPromptIds(kThread);
    EXPECT_NE(std::ranges::find(open, renewed), open.end());
    EXPECT_EQ(std::ranges::find(open, first), open.end());
    EXPECT_EQ(f.state().engagedPromptId(), renewed);
    EXPECT_TRUE(f.state().dismissedQuestionPromptIds().contains(renewed));
    ASSERT_TRUE(f.state().promptDrafts().draft(renewed));
    EXPECT_EQ(f.state().promptDrafts().draft(renewed)->text, "Green, please");
    EXPECT_EQ(f.questionSounds(), soundsBefore);
    EXPECT_TRUE(f.controller().isInteractive(renewed));
}

TEST(CodexCLIQuestionsProjectionTests, ADismissedPromptIsNotAUsableQuestion) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);
    EXPECT_TRUE(f.controller().hasUsableQuestion(kThread));
    f.state().dismissQuestionPrompt(promptId);
    EXPECT_TRUE(f.controller().isInteractive(promptId));
    EXPECT_FALSE(f.controller().hasUsableQuestion(kThread));
}

TEST(CodexCLIQuestionsProjectionTests, ASecretQuestionKeepsNoDraft) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    const PromptDraftKey key{kThread, "question",
                             PromptDraftKey::nativeCodexDiscriminator(kThread, "turn-1", "tok")};
    f.state().promptDrafts().bind("earlier", key);
    PromptDraft typed;
    typed.text = "hunter2";
    f.state().promptDrafts().setDraft("earlier", typed);
    f.ask(question(identity("tok"), "Token?", true));
    const std::string promptId = f.queuedPromptIds().at(0);
    EXPECT_FALSE(f.state().promptDrafts().key(promptId));
    EXPECT_FALSE(f.state().promptDrafts().draft("earlier"));
}

TEST(CodexCLIQuestionsProjectionTests, UnavailableDemotesEveryQuestionAndConnectedRestoresNone) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1", 1)));
    f.ask(question(identity("call-2", 2)));
    const auto ids = f.queuedPromptIds();
    f.service().deliver(CodexCLIQuestionEvent::connection(State::unavailable));
    EXPECT_EQ(f.controller().connectionState(), State::unavailable);
    f.service().deliver(CodexCLIQuestionEvent::connection(State::connected));
    for (const auto& id : ids)
        EXPECT_FALSE(f.controller().isInteractive(id)) << id;
    EXPECT_EQ(f.queuedPromptIds(), ids);
    EXPECT_TRUE(f.controller().deliveryUncertainPromptIds().empty());
}

TEST(CodexCLIQuestionsProjectionTests, RetiredAndDuplicateIdentitiesAreIgnored) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    f.ask(question(identity("call-1")));
    EXPECT_EQ(f.state().questions().size(), 1U);
    f.service().deliver(CodexCLIQuestionEvent::resolved(identity("call-1")));
    EXPECT_TRUE(f.state().questions().empty());
    f.ask(question(identity("call-1")));
    EXPECT_TRUE(f.state().questions().empty());
    // Nothing projects while the feature is off.
    f.setEnabled(false);
    f.controller().receive(CodexCLIQuestionEvent::question(question(identity("call-3"))));
    EXPECT_TRUE(f.controller().knownPromptIds().empty());
}

TEST(CodexCLIQuestionsProjectionTests, OwnsOnlyCodexCards) {
    CLIQuestionsFixture f;
    f.codexCard(kThread);
    SessionSnapshot& claude = f.app.addCard("claude-1");
    claude.source = "claude";
    f.state().codexCLIQuestions().start();
    EXPECT_FALSE(f.controller().ownsSession(kThread));
    f.setEnabled(true);
    EXPECT_TRUE(f.controller().ownsSession(kThread));
    EXPECT_FALSE(f.controller().ownsSession("claude-1"));
    EXPECT_FALSE(f.controller().ownsSession("gone"));
}

// ---- Answers ----

TEST(CodexCLIQuestionsAnswerTests, ADoubleSubmitWritesOnceAndResolutionRetiresWithHumanConfirmation) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);

    f.state().answerQuestion("Red", promptId);
    f.controller().submit({{"colour", {"Red"}}}, promptId);
    ASSERT_EQ(f.service().writes.size(), 1U);
    EXPECT_EQ(f.service().writes[0].answers,
              (std::map<std::string, std::vector<std::string>>{{"colour", {"Red"}}}));
    EXPECT_EQ(f.service().writes[0].identity, identity("call-1"));
    EXPECT_TRUE(f.controller().submittingPromptIds().contains(promptId));

    f.service().writes[0].completion(CodexCLIWriteOutcome::written);
    EXPECT_TRUE(f.controller().submittingPromptIds().contains(promptId));
    EXPECT_TRUE(f.controller().deliveryUncertainPromptIds().empty());

    f.service().deliver(CodexCLIQuestionEvent::resolved(identity("call-1")));
    EXPECT_TRUE(f.state().questions().empty());
    EXPECT_TRUE(f.openPromptIds(kThread).empty());
    EXPECT_FALSE(f.state().cards().at(kThread).codexQuestionHeader);
    EXPECT_NE(f.state().cards().at(kThread).status, AgentActivity::needsInput);
    EXPECT_TRUE(f.controller().submittingPromptIds().empty());
    // A late completion of the retired prompt changes nothing.
    f.service().writes[0].completion(CodexCLIWriteOutcome::deliveryUncertain);
    EXPECT_TRUE(f.controller().deliveryUncertainPromptIds().empty());
}

TEST(CodexCLIQuestionsAnswerTests, AFailedOrUncertainWriteDemotesAndShowsDeliveryUnknown) {
    for (const auto outcome :
         {CodexCLIWriteOutcome::failedBeforeWrite, CodexCLIWriteOutcome::deliveryUncertain}) {
        CLIQuestionsFixture f;
        f.codexHook(kThread);
        f.enableConnected();
        f.ask(question(identity("call-1")));
        const std::string promptId = f.queuedPromptIds().at(0);
        f.controller().submit({{"colour", {"Blue"}}}, promptId);
        f.service().writes.at(0).completion(outcome);
        EXPECT_TRUE(f.controller().deliveryUncertainPromptIds().contains(promptId));
        EXPECT_FALSE(f.controller().submittingPromptIds().contains(promptId));
        EXPECT_FALSE(f.controller().isInteractive(promptId));
        f.controller().submit({{"colour", {"Blue"}}}, promptId);
        EXPECT_EQ(f.service().writes.size(), 1U);
    }
}

TEST(CodexCLIQuestionsAnswerTests, ADisconnectAfterTheWriteLeavesDeliveryInDoubt) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);
    f.controller().submit({{"colour", {"Red"}}}, promptId);
    f.service().writes.at(0).completion(CodexCLIWriteOutcome::written);
    f.service().deliver(CodexCLIQuestionEvent::connection(State::disconnected));
    EXPECT_TRUE(f.controller().deliveryUncertainPromptIds().contains(promptId));
    EXPECT_FALSE(f.controller().submittingPromptIds().contains(promptId));
}

TEST(CodexCLIQuestionsAnswerTests, ResolvedWithoutAnAnswerFromHereRetiresWithoutConfirmation) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    f.service().deliver(CodexCLIQuestionEvent::capabilityLost(identity("call-1")));
    EXPECT_FALSE(f.controller().isInteractive(f.queuedPromptIds().at(0)));
    f.service().deliver(CodexCLIQuestionEvent::resolved(identity("call-1")));
    EXPECT_TRUE(f.state().questions().empty());
    EXPECT_TRUE(f.openPromptIds(kThread).empty());
}

TEST(CodexCLIQuestionsAnswerTests, ReturningAReplacedUnprojectedPromptRemovesTheOldEntryAndJumps) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1", 1)));
    const std::string old = f.queuedPromptIds().at(0);

    // The re-delivery arrives while the card sorts behind a desktop-app card of the same thread, so it cannot
    // be projected yet: the old entry is still what the panel shows.
    f.codexCard("a-app", kThread).termBundleId = "com.openai.codex";
    f.state().updateSessions([](SessionMap& cards) { cards.at(kThread).source = "codex-hidden"; });
    f.ask(question(identity("call-1", 2, "conn-2")));
    EXPECT_EQ(f.queuedPromptIds(), std::vector<std::string>{old});

    f.state().updateSessions([](SessionMap& cards) { cards.at(kThread).source = "codex"; });
    f.controller().returnToCodex(old);
    EXPECT_TRUE(f.state().questions().empty());
    ASSERT_EQ(f.service().abandoned.size(), 1U);
    EXPECT_EQ(f.service().abandoned[0], identity("call-1", 2, "conn-2"));
    EXPECT_EQ(f.jumped, std::vector<std::string>{kThread});
}

TEST(CodexCLIQuestionsAnswerTests, ReturningToCodexAbandonsRemovesAndJumpsThroughThePresenter) {
    CLIQuestionsFixture f;
    auto presenter = std::make_shared<ScriptedJumpPresenter>();
    f.codex->cliQuestionsSetup.jumpToSession = nullptr;
    f.codex->cliQuestionsSetup.jumps = presenter;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);
    f.state().skipQuestion(promptId);
    EXPECT_TRUE(f.state().questions().empty());
    EXPECT_EQ(f.service().abandoned, std::vector<CodexCLIRequestIdentity>{identity("call-1")});
    EXPECT_EQ(presenter->jumpedSessionIds(), std::vector<std::string>{kThread});
    // The card's prompt stays open until Codex resolves the request.
    EXPECT_EQ(f.openPromptIds(kThread), std::vector<std::string>{promptId});
    EXPECT_FALSE(f.controller().isInteractive(promptId));
}

TEST(CodexCLIQuestionsAnswerTests, ThePanelsDriverRoutesAnswersToTheController) {
    CLIQuestionsFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);
    f.state().answerQuestion("Blue", promptId);
    ASSERT_EQ(f.service().writes.size(), 1U);
    EXPECT_EQ(f.service().writes[0].answers.at("colour"), std::vector<std::string>{"Blue"});
}

TEST(CodexCLIQuestionsAnswerTests, AControllerOutlivingItsStateDoesNothing) {
    auto f = std::make_unique<CLIQuestionsFixture>();
    f->codexHook(kThread);
    f->enableConnected();
    f->ask(question(identity("call-1")));
    const std::string promptId = f->queuedPromptIds().at(0);
    auto codex = f->codex;
    auto service = f->services.back();
    f->app.state.reset();
    auto& controller = static_cast<CodexCLIQuestionsSocketController&>(*codex->cliQuestionsController());
    EXPECT_FALSE(controller.isInteractive(promptId));
    EXPECT_FALSE(controller.canResumeThread(kThread));
    service->deliver(CodexCLIQuestionEvent::resolved(identity("call-1")));
    controller.projectPendingQuestions();
    EXPECT_TRUE(controller.knownPromptIds().empty());
}

} // namespace
} // namespace vidav
