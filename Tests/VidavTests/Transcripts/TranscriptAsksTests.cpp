// The asks found only in transcripts, raised and lowered on their cards through the change records.
#include "Tests/VidavTests/Transcripts/TranscriptTestSupport.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Transcripts/TranscriptAsks.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using Async = CodexAsyncQuestionSignal;
using Permission = CodexPermissionAskSignal;

/// A Codex desktop-app card following a rollout the desktop app wrote.
struct DesktopCard {
    testing::TranscriptStateFixture f;
    std::string rollout;

    DesktopCard() {
        L10n::shared().setLanguage("en");
        rollout = f.file("rollout.jsonl", testing::codexMetaLine("Codex Desktop")).string();
        f.card("c", "codex", rollout);
        f.state().transcriptChannel().setAttachedPath("c", rollout);
    }

    ~DesktopCard() { L10n::shared().setLanguage("system"); }
    DesktopCard(const DesktopCard&) = delete;
    DesktopCard& operator=(const DesktopCard&) = delete;

    ConversationTailDelta record() const {
        ConversationTailDelta delta;
        delta.sessionId = "c";
        return delta;
    }
    void apply(const ConversationTailDelta& delta) { f.state().transcriptChannel().applyDelta(delta); }
    const SessionSnapshot& card() { return f.state().cards().at("c"); }
    std::vector<std::string> openIds() {
        std::vector<std::string> ids;
        for (const auto& prompt : card().openPrompts)
            ids.push_back(prompt.id);
        return ids;
    }
    int sounds() const {
        int count = 0;
        for (const auto& played : f.app.sounds->played)
            count += played == "PermissionRequest" ? 1 : 0;
        return count;
    }
};

std::vector<CodexQuestion> question(const std::string& header) {
    return {CodexQuestion{std::nullopt, header, "?", {}}};
}

TEST(TranscriptAsksTest, DesktopQuestionsRaiseLowerAndKeepTheNewestHeader) {
    DesktopCard d;
    auto first = d.record();
    first.codexAsyncQuestion = Async::asked("A", question("Header A"));
    d.apply(first);
    auto second = d.record();
    second.codexAsyncQuestion = Async::asked("B", question("Header B"));
    d.apply(second);
    EXPECT_EQ(d.openIds(), (std::vector<std::string>{"codex-app-ask:A", "codex-app-ask:B"}));
    EXPECT_EQ(d.card().codexQuestionHeader, "Header B");
    EXPECT_TRUE(d.card().isWaitingOnQuestion());
    EXPECT_EQ(d.sounds(), 1) << "the second ask found the card waiting with a header";

    auto lowerB = d.record();
    lowerB.codexAsyncQuestion = Async::replied({"B"});
    d.apply(lowerB);
    EXPECT_EQ(d.card().codexQuestionHeader, "Header A");
    EXPECT_EQ(d.openIds(), std::vector<std::string>{"codex-app-ask:A"});

    auto lowerA = d.record();
    lowerA.codexAsyncQuestion = Async::replied({"A"});
    d.apply(lowerA);
    EXPECT_FALSE(d.card().codexQuestionHeader.has_value());
    EXPECT_FALSE(d.f.state().transcriptChannel().codexAppAsks().contains("c"));
}

TEST(TranscriptAsksTest, AQuestionAskedAndRepliedInOneBatchRaisesNothing) {
    DesktopCard d;
    auto batch = d.record();
    batch.codexAsyncQuestionEvents = {Async::asked("A", question("Header A")), Async::replied({"A"}),
                                      Async::asked("B", question("Header B")), Async::replied({"other"})};
    d.apply(batch);
    EXPECT_EQ(d.openIds(), std::vector<std::string>{"codex-app-ask:B"});
    EXPECT_EQ(d.sounds(), 1);
}

TEST(TranscriptAsksTest, AnAskFromARolloutTheDesktopAppDidNotWriteIsNotRaised) {
    testing::TranscriptStateFixture f;
    const auto rollout = f.file("cli.jsonl", testing::codexMetaLine("codex_cli_rs")).string();
    f.card("c", "codex", rollout);
    f.state().transcriptChannel().setAttachedPath("c", rollout);
    ConversationTailDelta delta;
    delta.sessionId = "c";
    delta.codexAsyncQuestion = Async::asked("A", question("Header A"));
    f.state().transcriptChannel().applyDelta(delta);
    EXPECT_TRUE(f.state().cards().at("c").openPrompts.empty());
}

TEST(TranscriptAsksTest, APermissionStateLowersWhatNoLongerStandsAndReportsOnlyAnsweredIds) {
    for (const bool answeredB : {false, true}) {
        SCOPED_TRACE(answeredB);
        DesktopCard d;
        auto raise = d.record();
        raise.codexPermissionAskState =
            CodexPermissionAskState{{{"A", {CodexPermissionKind::network}}, {"B", {}}}, {}};
        raise.codexPermissionAsk = Permission::asked("B", {});
        d.apply(raise);
        ASSERT_EQ(d.openIds(), (std::vector<std::string>{"codex-app-ask:A", "codex-app-ask:B"}));
        d.f.state().updateSessions([&](SessionMap& cards) {
            cards.at("c").failure = FailureInfo{"API error", std::nullopt, d.f.now()};
        });

        auto state = d.record();
        state.codexPermissionAskState = CodexPermissionAskState{
            {{"A", {CodexPermissionKind::network}}},
            answeredB ? std::vector<std::string>{"B"} : std::vector<std::string>{"elsewhere"}};
        state.codexPermissionAsk = Permission::answered({"B"});
        d.apply(state);
        EXPECT_EQ(d.openIds(), std::vector<std::string>{"codex-app-ask:A"});
        EXPECT_EQ(d.card().codexQuestionHeader, "Asks for internet access");
        // A person's answer clears the card's failure; a withdrawn ask reports none.
        EXPECT_EQ(d.card().failure.has_value(), !answeredB);
    }
}

TEST(TranscriptAsksTest, AFreshQuestionAndAFreshPermissionInOneRecordPlayTwice) {
    DesktopCard d;
    auto both = d.record();
    // A question without a text leaves the card without a header, so the permission is fresh as well.
    both.codexAsyncQuestion = Async::asked("Q", {});
    both.codexPermissionAsk = Permission::asked("P", {CodexPermissionKind::fileSystem});
    d.apply(both);
    EXPECT_EQ(d.openIds(), (std::vector<std::string>{"codex-app-ask:Q", "codex-app-ask:P"}));
    EXPECT_EQ(d.sounds(), 2);
    EXPECT_EQ(d.card().codexQuestionHeader, "Asks for file access");
    // The desktop app's asks now stand on the card, so they are answered there: the panel is asked to open
    // for the newest kind.
    std::vector<std::string> opens;
    for (const auto& line : d.f.app.logLines)
        if (line.find("auto-open-app-ask") != std::string::npos)
            opens.push_back(line);
    EXPECT_EQ(opens, std::vector<std::string>{"AppState: auto-open-app-ask session=c kind=permission"});

    // Once more: both stand already, nothing is fresh.
    d.apply(both);
    EXPECT_EQ(d.sounds(), 2);
}

TEST(TranscriptAsksTest, AQuestionTheControllerOwnsIsLeftToItWhileItGetsEveryRecordsEvents) {
    DesktopCard d;
    d.f.codex->controller.owned.insert("c");
    auto pending = d.record();
    pending.codexQuestion = CodexQuestionSignal::pending("q1", question("Pick"));
    pending.codexQuestionEvents = {CodexQuestionLifecycleEvent::pending("q1", question("Pick"), "t1")};
    d.apply(pending);
    EXPECT_TRUE(d.openIds().empty());
    ASSERT_EQ(d.f.codex->controller.received.size(), 1u);
    EXPECT_EQ(d.f.codex->controller.received[0].events, pending.codexQuestionEvents);
    EXPECT_FALSE(d.f.codex->controller.received[0].isBackfill);
    EXPECT_EQ(d.f.codex->controller.received[0].legacyCallId, "q1");

    d.f.codex->controller.owned.clear();
    d.apply(pending);
    EXPECT_EQ(d.openIds(), std::vector<std::string>{"legacy:question:c"});
    EXPECT_EQ(d.f.codex->controller.received.size(), 2u);
}

TEST(TranscriptAsksTest, ThePermissionLinesNameWhatIsAsked) {
    struct Case {
        std::vector<CodexPermissionKind> kinds;
        const char* english;
    };
    const std::vector<Case> cases = {
        {{CodexPermissionKind::fileSystem, CodexPermissionKind::network, CodexPermissionKind::network},
         "Asks for internet and file access"},
        {{CodexPermissionKind::network}, "Asks for internet access"},
        {{CodexPermissionKind::fileSystem}, "Asks for file access"},
        {{}, "Asks for permission"},
    };
    L10n::shared().setLanguage("en");
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptAsks::codexPermissionAskLine(c.kinds), c.english);
    L10n::shared().setLanguage("system");
}

TEST(TranscriptAsksTest, TheTailFoldKeepsWhatStillStands) {
    JSONLTailer::ScanResult::Delta scanned;
    scanned.codexQuestionEvents = {CodexQuestionLifecycleEvent::pending("q1", {}, "t1"),
                                   CodexQuestionLifecycleEvent::turnEnded(std::nullopt)};
    scanned.codexAsyncQuestionEvents = {Async::asked("A", {}), Async::asked("B", {}), Async::asked("A", {})};
    auto facts = TranscriptAsks::foldCodexTailQuestions(scanned);
    EXPECT_TRUE(facts.blocking.has_value()) << "an end without a turn id keeps a question of a known turn";
    ASSERT_EQ(facts.async.size(), 2u);
    EXPECT_EQ(facts.async[0].callId, "B");
    EXPECT_EQ(facts.async[1].callId, "A");

    scanned.codexQuestionEvents = {CodexQuestionLifecycleEvent::pending("q1", {}, std::nullopt),
                                   CodexQuestionLifecycleEvent::turnEnded(std::nullopt)};
    scanned.codexAsyncQuestionEvents.push_back(Async::replied({"A", "B"}));
    facts = TranscriptAsks::foldCodexTailQuestions(scanned);
    EXPECT_FALSE(facts.blocking.has_value());
    EXPECT_TRUE(facts.async.empty());
}

} // namespace
} // namespace vidav
