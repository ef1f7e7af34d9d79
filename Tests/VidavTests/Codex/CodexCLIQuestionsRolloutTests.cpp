// Rollout waits of Codex command-line questions, fed with what the tailer's scan reads from Codex question
// lines, through the application state's transcript path.
#include "Tests/VidavTests/Codex/CodexCLIQuestionsTestSupport.h"

#include "TestPaths.h"
#include "TestSupport.h"
#include "Vidav/Transcripts/TranscriptChannel.h"
#include "ZovirOrez/Transcripts/ConversationTailDelta.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using testing::CLIQuestionsFixture;
using testing::identity;
using testing::kThread;
using testing::question;

std::string itemLine(std::string_view payload) {
    return R"({"type":"response_item","payload":)" + std::string(payload) + "}\n";
}
std::string askLine(std::string_view callId, std::string_view header = "Colour") {
    return itemLine(R"({"type":"function_call","name":"request_user_input","call_id":")" +
                    std::string(callId) + R"(","arguments":"{\"questions\":[{\"id\":\"c\",\"header\":\")" +
                    std::string(header) +
                    R"(\",\"question\":\"Which?\",\"options\":[{\"label\":\"Red\"}]}]}"})");
}
std::string answerLine(std::string_view callId) {
    return itemLine(R"({"type":"function_call_output","call_id":")" + std::string(callId) +
                    R"(","output":"{\"answers\":{\"c\":{\"answers\":[\"Red\"]}}}"})");
}
std::string turnStarted(std::string_view turn) {
    return R"({"type":"event_msg","payload":{"type":"task_started","turn_id":")" + std::string(turn) +
           "\"}}\n";
}
std::string turnComplete(std::string_view turn) {
    return R"({"type":"event_msg","payload":{"type":"task_complete","turn_id":")" + std::string(turn) +
           "\"}}\n";
}

struct RolloutFixture : CLIQuestionsFixture {
    std::optional<std::string> turn;

    /// The lines as the tailer reads them, applied to the card as one record.
    void feed(const std::string& sessionId, const std::string& lines) {
        const auto scan = JSONLTailer::scanLines(lines, turn, {});
        turn = scan.finalCodexTurnID;
        state().transcriptChannel().applyDelta(ConversationTailDelta::fromScan(sessionId, scan.delta));
    }
    std::vector<std::string> rolloutPrompts(const std::string& sessionId) {
        std::vector<std::string> ids;
        for (const auto& id : openPromptIds(sessionId))
            if (id.starts_with("codex-cli-rollout:"))
                ids.push_back(id);
        return ids;
    }
    void failCard(const std::string& sessionId) {
        state().updateSessions([&](SessionMap& cards) {
            cards.at(sessionId).failure = FailureInfo{"stopped", std::nullopt, app.clock.now()};
        });
    }
};

TEST(CodexCLIQuestionsRolloutTests, ABackfilledPendingCallOpensASilentWaitAndAsksTheCoordinatorToJoin) {
    RolloutFixture f;
    testing::TemporaryDirectory folder{"vidav-rollout"};
    const auto rollout = folder.path() / "rollout.jsonl";
    testing::writeFile(rollout, turnStarted("turn-1") + askLine("call-1"));
    SessionSnapshot& card = f.codexCard(kThread);
    card.transcriptPath = rollout.string();
    f.enableConnected();

    f.state().transcriptChannel().attachIfNeeded(kThread);
    const auto waits = f.rolloutPrompts(kThread);
    ASSERT_EQ(waits.size(), 1U);
    EXPECT_EQ(waits[0].size(), std::string("codex-cli-rollout:").size() + 36);
    EXPECT_EQ(f.controller().rolloutWaitPrompt(kThread, "call-1"), waits[0]);
    EXPECT_TRUE(f.app.sounds->played.empty());
    EXPECT_TRUE(f.state().questions().empty());
    EXPECT_EQ(f.state().cards().at(kThread).codexQuestionHeader, "Colour");
    EXPECT_EQ(f.state().cards().at(kThread).status, AgentActivity::needsInput);
    EXPECT_EQ(f.service().observed, (std::vector<std::pair<std::string, std::string>>{{kThread, "call-1"}}));

    // The same call read live opens no second prompt; the answerable question then takes the wait's place.
    f.turn = "turn-1";
    f.feed(kThread, askLine("call-1"));
    EXPECT_EQ(f.rolloutPrompts(kThread), waits);
    EXPECT_TRUE(f.app.sounds->played.empty());
    f.ask(question(identity("call-1")));
    EXPECT_TRUE(f.rolloutPrompts(kThread).empty());
    ASSERT_EQ(f.state().questions().size(), 1U);
    EXPECT_EQ(f.openPromptIds(kThread), std::vector<std::string>{f.state().questions().front().promptId()});
}

TEST(CodexCLIQuestionsRolloutTests, ARealCodexRolloutOpensAWaitAndItsOutputAndTurnEndCloseIt) {
    // Codex 0.177.3's own rollout of a turn that asked through request_user_input: the call, then Codex's
    // output for it (no person's answer), then the turn's end.
    const std::string lines =
        testing::readFile(std::filesystem::path(testing::paths::ownFixtures) / "codex/user-input.jsonl");
    const auto output = lines.find(R"("type":"function_call_output")");
    ASSERT_NE(output, std::string::npos);
    const auto cut = lines.rfind('\n', output) + 1;
    RolloutFixture f;
    testing::TemporaryDirectory folder{"vidav-rollout"};
    const auto rollout = folder.path() / "rollout.jsonl";
    testing::writeFile(rollout, lines.substr(0, cut));
    f.codexCard(kThread).transcriptPath = rollout.string();
    f.enableConnected();
    f.state().transcriptChannel().attachIfNeeded(kThread);
    ASSERT_EQ(f.rolloutPrompts(kThread).size(), 1U);
    EXPECT_TRUE(f.controller().rolloutWaitPrompt(kThread, "call_76a090157f40"));
    EXPECT_TRUE(f.app.sounds->played.empty());
    EXPECT_TRUE(f.state().cards().at(kThread).codexQuestionHeader);

    f.failCard(kThread);
    f.turn = "01a2859d-7b9d-7c93-bf1c-59efcae7afc5";
    f.feed(kThread, lines.substr(cut));
    EXPECT_TRUE(f.rolloutPrompts(kThread).empty());
    EXPECT_FALSE(f.state().cards().at(kThread).codexQuestionHeader);
    // Codex's own refusal is no person's answer.
    EXPECT_TRUE(f.state().cards().at(kThread).failure);
}

TEST(CodexCLIQuestionsRolloutTests, ALivePendingCallPlaysOnceAndAnOffFeatureOpensNothing) {
    {
        RolloutFixture f;
        f.codexCard(kThread);
        f.enableConnected();
        f.feed(kThread, turnStarted("turn-1") + askLine("call-1"));
        EXPECT_EQ(f.rolloutPrompts(kThread).size(), 1U);
        EXPECT_EQ(f.app.sounds->played, std::vector<std::string>{"PermissionRequest"});
    }
    {
        RolloutFixture f;
        f.codexCard(kThread);
        f.state().codexCLIQuestions().start();
        f.feed(kThread, turnStarted("turn-1") + askLine("call-1"));
        EXPECT_TRUE(f.rolloutPrompts(kThread).empty());
        EXPECT_FALSE(f.controller().ownsSession(kThread));
    }
}

TEST(CodexCLIQuestionsRolloutTests, TheOpenLegacyPromptIsAdoptedAndItsOutputResolvesIt) {
    RolloutFixture f;
    f.codexCard(kThread);
    f.enableConnected();
    const std::string legacy = SessionSnapshot::legacyPromptId(PromptKind::question, kThread);
    f.state().promptInput(StatusInput::promptOpened(OpenPrompt{legacy, PromptKind::question,
                                                               PromptOrigin::socket, f.app.clock.now()}),
                          kThread);
    f.controller().receiveRolloutEvents({CodexQuestionLifecycleEvent::pending("call-1", {}, "turn-1")},
                                        kThread, true, std::string("call-1"));
    EXPECT_EQ(f.controller().rolloutWaitPrompt(kThread, "call-1"), legacy);
    EXPECT_EQ(f.openPromptIds(kThread), std::vector<std::string>{legacy});

    f.turn = "turn-1";
    f.feed(kThread, answerLine("call-1"));
    EXPECT_TRUE(f.openPromptIds(kThread).empty());
    EXPECT_FALSE(f.controller().rolloutWaitPrompt(kThread, "call-1"));
}

TEST(CodexCLIQuestionsRolloutTests, APersonsOutputAfterThePanelsAnswerCountsAsHumanAndClearsTheMark) {
    RolloutFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1")));
    const std::string promptId = f.queuedPromptIds().at(0);
    f.controller().submit({{"colour", {"Red"}}}, promptId);
    f.service().writes.at(0).completion(CodexCLIWriteOutcome::written);
    f.service().deliver(CodexCLIQuestionEvent::resolved(identity("call-1")));
    ASSERT_TRUE(f.state().questions().empty());

    // Nothing is left for the call, but the person's output still counts as answered here (the failure a
    // human answer clears shows it), once.
    f.failCard(kThread);
    f.turn = "turn-1";
    f.feed(kThread, answerLine("call-1"));
    EXPECT_FALSE(f.state().cards().at(kThread).failure);
    f.failCard(kThread);
    f.feed(kThread, answerLine("call-1"));
    EXPECT_TRUE(f.state().cards().at(kThread).failure);
}

TEST(CodexCLIQuestionsRolloutTests, AnOutputMatchingTwoPromptsIsIgnored) {
    RolloutFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.ask(question(identity("call-1", 1, "conn-1", kThread, "turn-1")));
    f.ask(question(identity("call-1", 2, "conn-1", kThread, "turn-2")));
    ASSERT_EQ(f.state().questions().size(), 2U);
    f.turn = "turn-2";
    f.feed(kThread, answerLine("call-1"));
    EXPECT_EQ(f.state().questions().size(), 2U);

    // A single match is retired by its output.
    RolloutFixture g;
    g.codexHook(kThread);
    g.enableConnected();
    g.ask(question(identity("call-1")));
    g.turn = "turn-1";
    g.feed(kThread, answerLine("call-1"));
    EXPECT_TRUE(g.state().questions().empty());
    EXPECT_TRUE(g.openPromptIds(kThread).empty());
}

TEST(CodexCLIQuestionsRolloutTests, ATurnEndWithoutIdWithdrawsOnlyTurnlessWaits) {
    RolloutFixture f;
    f.codexCard(kThread);
    f.enableConnected();
    f.controller().receiveRolloutEvents({CodexQuestionLifecycleEvent::pending("turnless", {}, std::nullopt),
                                         CodexQuestionLifecycleEvent::pending("turned", {}, "turn-1")},
                                        kThread, false, std::nullopt);
    ASSERT_EQ(f.rolloutPrompts(kThread).size(), 2U);
    f.controller().receiveRolloutEvents({CodexQuestionLifecycleEvent::turnEnded(std::nullopt)}, kThread,
                                        false, std::nullopt);
    EXPECT_FALSE(f.controller().rolloutWaitPrompt(kThread, "turnless"));
    EXPECT_TRUE(f.controller().rolloutWaitPrompt(kThread, "turned"));
    EXPECT_EQ(f.rolloutPrompts(kThread).size(), 1U);

    // The turn's own end takes the rest, and with the last wait the header goes.
    f.turn = "turn-1";
    f.feed(kThread, turnComplete("turn-1"));
    EXPECT_TRUE(f.rolloutPrompts(kThread).empty());
    EXPECT_FALSE(f.state().cards().at(kThread).codexQuestionHeader);
}

TEST(CodexCLIQuestionsRolloutTests, TheLastWaitLeavingClearsTheHeaderAndRetireShowsTheSmallestCallsHeader) {
    RolloutFixture f;
    f.codexHook(kThread);
    f.enableConnected();
    f.feed(kThread, turnStarted("turn-1") + askLine("call-b", "Bravo") + askLine("call-a", "Alpha"));
    EXPECT_EQ(f.state().cards().at(kThread).codexQuestionHeader, "Alpha");
    f.ask(question(identity("other")));
    EXPECT_EQ(f.state().cards().at(kThread).codexQuestionHeader, "Which colour?");

    // Retiring the only projected question shows the header of the wait with the smallest call id.
    f.service().deliver(CodexCLIQuestionEvent::resolved(identity("other")));
    EXPECT_EQ(f.state().cards().at(kThread).codexQuestionHeader, "Alpha");

    f.feed(kThread, answerLine("call-a"));
    EXPECT_EQ(f.state().cards().at(kThread).codexQuestionHeader, "Alpha");
    f.feed(kThread, answerLine("call-b"));
    EXPECT_FALSE(f.state().cards().at(kThread).codexQuestionHeader);
    EXPECT_TRUE(f.rolloutPrompts(kThread).empty());
}

TEST(CodexCLIQuestionsRolloutTests, CardsOfOtherAgentsAreLeftAlone) {
    RolloutFixture f;
    SessionSnapshot& claude = f.app.addCard("claude-1");
    claude.source = "claude";
    f.enableConnected();
    f.controller().receiveRolloutEvents({CodexQuestionLifecycleEvent::pending("call-1", {}, std::nullopt)},
                                        "claude-1", false, std::nullopt);
    EXPECT_TRUE(f.openPromptIds("claude-1").empty());
    EXPECT_TRUE(f.service().observed.empty());
}

} // namespace
} // namespace vidav
