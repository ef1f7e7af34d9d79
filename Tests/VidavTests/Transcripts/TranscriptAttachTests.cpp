// A card starts following its transcript: once per path, only for a regular file, seeded from the file's end.
#include "Tests/VidavTests/Transcripts/TranscriptTestSupport.h"
#include "Vidav/Transcripts/TranscriptAsks.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::RecordingFeed;
using testing::TranscriptStateFixture;

constexpr const char* kFixtureSession = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";

TEST(TranscriptAttachTest, ASamePathIsFollowedOnceAndAnUnreadablePathDetaches) {
    TranscriptStateFixture f;
    const auto transcript = f.folder.path() / "claude.jsonl";
    std::filesystem::copy_file(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl"), transcript);
    f.card(kFixtureSession, "claude", transcript.string());

    f.state().transcriptChannel().attachIfNeeded(kFixtureSession);
    EXPECT_EQ(f.feed->attached,
              (std::vector<RecordingFeed::Attach>{{kFixtureSession, transcript.string(), false}}));
    EXPECT_EQ(f.state().transcriptChannel().attachedPaths().at(kFixtureSession), transcript.string());
    const SessionSnapshot& seeded = f.state().cards().at(kFixtureSession);
    EXPECT_EQ(seeded.lastUserPrompt, "say hello using bash");
    EXPECT_EQ(seeded.lastAssistantMessage, "Done: the command ran.");
    ASSERT_FALSE(seeded.recentMessages.empty());
    EXPECT_EQ(seeded.recentMessages.back().text, "Done: the command ran.");

    // The same path again reads nothing, though the file grew.
    {
        std::string grown = testing::readFile(transcript) + testing::claudeUserLine("a later prompt");
        testing::writeFile(transcript, grown);
    }
    f.state().transcriptChannel().attachIfNeeded(kFixtureSession);
    EXPECT_EQ(f.feed->attached.size(), 1u);
    EXPECT_EQ(f.state().cards().at(kFixtureSession).lastUserPrompt, "say hello using bash");

    // The card's path now names a file that cannot be followed: the watch goes.
    std::filesystem::remove(transcript);
    f.state().updateSessions(
        [&](SessionMap& cards) { cards.at(kFixtureSession).transcriptPath = "/nonexistent/t.jsonl"; });
    f.state().transcriptChannel().attachIfNeeded(kFixtureSession);
    EXPECT_EQ(f.feed->detached, std::vector<std::string>{kFixtureSession});
    EXPECT_FALSE(f.state().transcriptChannel().attachedPaths().contains(kFixtureSession));
    // Without an entry there is nothing to detach.
    f.state().transcriptChannel().attachIfNeeded(kFixtureSession);
    EXPECT_EQ(f.feed->detached.size(), 1u);
}

TEST(TranscriptAttachTest, OnlyARegularFileIsFollowedAndNothingBlocks) {
    TranscriptStateFixture f;
    const auto fifo = f.folder.path() / "fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = f.folder.path() / "folder.jsonl";
    std::filesystem::create_directory(folder);
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c : {Case{"a FIFO without a writer", fifo.string()}, Case{"a folder", folder.string()},
                          Case{"a device", "/dev/null"}, Case{"an empty path", ""}}) {
        SCOPED_TRACE(c.name);
        f.card("s", "claude", c.path);
        f.state().transcriptChannel().attachIfNeeded("s");
        EXPECT_TRUE(f.feed->attached.empty());
        EXPECT_FALSE(f.state().transcriptChannel().attachedPaths().contains("s"));
        EXPECT_FALSE(f.state().transcriptTailError(c.path).has_value());
    }
}

TEST(TranscriptAttachTest, ARemoteCardIsNeverAttachedAndReadsNoTitle) {
    TranscriptStateFixture f;
    const auto transcript = f.file("remote.jsonl", testing::claudeUserLine("hi"));
    SessionSnapshot& remote = f.card("r", "claude", transcript.string());
    remote.remoteHostId = "host-1";
    f.card("l", "claude", f.file("local.jsonl", testing::claudeUserLine("hi")).string());
    f.card("g", "gemini", f.file("gemini.jsonl", "").string());

    const HookEvent event = testing::AppStateFixture::permissionEvent("r", "t");
    f.state().driverEventLanded(event, "r", true);
    f.state().driverEventLanded(event, "l", true);
    f.state().driverEventLanded(event, "g", false);
    f.state().driverEventLanded(event, "missing", false);

    EXPECT_EQ(f.state().providerTitles().generations(), (std::map<std::string, std::uint64_t>{{"l", 1}}))
        << "only the local Claude card asks for its title";
    ASSERT_EQ(f.feed->attached.size(), 2u);
    EXPECT_EQ(f.feed->attached[0].sessionId, "l");
    EXPECT_EQ(f.feed->attached[1].sessionId, "g");
    EXPECT_FALSE(f.state().transcriptChannel().attachedPaths().contains("r"));
}

TEST(TranscriptAttachTest, ACodexRolloutSeedsItsTurnFromItsEnd) {
    TranscriptStateFixture f;
    // A finished turn behind more than the seed's window of filler would not be seen; within it, it is.
    const std::string finished = testing::codexEventLine(R"({"type":"task_started","turn_id":"t1"})") +
                                 testing::codexEventLine(R"({"type":"task_complete","turn_id":"t1"})");
    const auto ended = f.file("ended.jsonl", finished);
    SessionSnapshot& card = f.card("c", "codex", ended.string());
    card.currentTool = "Bash";
    card.toolDescription = "ls";
    const auto modified = f.now() - 5min;
    testing::setModified(ended, modified);
    const auto refreshes = f.state().derivedStateRefreshCount();

    f.state().transcriptChannel().attachIfNeeded("c");
    const SessionSnapshot& seeded = f.state().cards().at("c");
    EXPECT_FALSE(seeded.currentTool.has_value());
    EXPECT_FALSE(seeded.toolDescription.has_value());
    EXPECT_NE(seeded.status, AgentActivity::working);
    EXPECT_FALSE(seeded.interrupted);
    EXPECT_EQ(f.state().derivedStateRefreshCount(), refreshes + 1);
    EXPECT_EQ(seeded.lastActivity, modified);
    EXPECT_EQ(f.feed->attached.back(), (RecordingFeed::Attach{"c", ended.string(), true}));

    // No turn state: no refresh, the activity is the file's time, earlier or not.
    const auto quiet = f.file("quiet.jsonl", testing::codexMetaLine("codex_cli_rs"));
    f.card("q", "codex", quiet.string()).lastActivity = f.now();
    testing::setModified(quiet, f.now() - 1h);
    const auto before = f.state().derivedStateRefreshCount();
    f.state().transcriptChannel().attachIfNeeded("q");
    EXPECT_EQ(f.state().derivedStateRefreshCount(), before);
    EXPECT_EQ(f.state().cards().at("q").lastActivity, f.now() - 1h);
    EXPECT_EQ(f.state().cards().at("q").status, AgentActivity::working);
}

TEST(TranscriptAttachTest, AStandingQuestionIsRaisedOnlyFromARecentTranscript) {
    struct Case {
        std::chrono::seconds age;
        bool raised;
    };
    for (const Case c : {Case{1799s, true}, Case{1800s, false}}) {
        SCOPED_TRACE(c.age.count());
        TranscriptStateFixture f;
        const auto rollout = f.file("rollout.jsonl", testing::codexCallLine("request_user_input", "q1",
                                                                            testing::codexColourArguments));
        testing::setModified(rollout, f.now() - c.age);
        f.card("c", "codex", rollout.string());
        f.state().transcriptChannel().attachIfNeeded("c");
        const SessionSnapshot& card = f.state().cards().at("c");
        EXPECT_EQ(card.codexQuestionHeader.has_value(), c.raised);
        EXPECT_EQ(card.isWaitingOnQuestion(), c.raised);
        // The controller hears of the pending question as a back-filled event when the question is read.
        EXPECT_EQ(f.codex->controller.received.size(), c.raised ? 1u : 0u);
        if (c.raised) {
            EXPECT_TRUE(f.codex->controller.received[0].isBackfill);
            EXPECT_EQ(f.codex->controller.received[0].legacyCallId, "q1");
        }
    }
}

TEST(TranscriptAttachTest, AQuestionTheControllerOwnsIsLeftToIt) {
    TranscriptStateFixture f;
    f.codex->controller.owned.insert("c");
    const auto rollout = f.file(
        "rollout.jsonl", testing::codexCallLine("request_user_input", "q1", testing::codexColourArguments));
    testing::setModified(rollout, f.now());
    f.card("c", "codex", rollout.string());
    f.state().transcriptChannel().attachIfNeeded("c");
    EXPECT_FALSE(f.state().cards().at("c").isWaitingOnQuestion());
    EXPECT_EQ(f.codex->controller.received.size(), 1u);
}

TEST(TranscriptAttachTest, AStaleClearedCursorQuestionStillClearsTheCard) {
    TranscriptStateFixture f;
    const std::string conversation = "0b0c8f3e-8b1a-4a52-9a54-1f2d3c4b5a69";
    const auto folder = f.folder.path() / "agent-transcripts" / conversation;
    std::filesystem::create_directories(folder);
    const auto transcript = folder / (conversation + ".jsonl");
    // An ask-question call followed by the person's answer: the question is cleared at the end.
    testing::writeFile(
        transcript,
        R"({"role":"assistant","message":{"content":[{"type":"tool_use","name":"AskQuestion","input":{"questions":[{"prompt":"Which colour?"}]}}]}})"
        "\n"
        R"({"role":"user","message":{"content":[{"type":"text","text":"Red"}]}})"
        "\n");
    testing::setModified(transcript, f.now() - 2h);
    const auto signal = TranscriptAsks::latestCursorTailQuestion(transcript.string());
    ASSERT_TRUE(signal.has_value()) << "the transcript shows no Cursor question";
    ASSERT_EQ(signal->kind, CursorQuestionSignal::Kind::cleared);

    SessionSnapshot& card = f.card(conversation, "cursor", transcript.string());
    card.cursorPendingQuestion = "Which colour?";
    f.state().transcriptChannel().attachIfNeeded(conversation);
    EXPECT_FALSE(f.state().cards().at(conversation).cursorPendingQuestion.has_value());
}

TEST(TranscriptAttachTest, TheTailReadsAreBounded) {
    TranscriptStateFixture f;
    const auto empty = f.file("empty.jsonl", "");
    EXPECT_FALSE(TranscriptFeed::readTailData(empty.string(), 100).has_value());
    const std::string lines = testing::claudeUserLine("one") + testing::claudeUserLine("two");
    const auto small = f.file("small.jsonl", lines);
    EXPECT_EQ(TranscriptFeed::readTailData(small.string(), 1'000'000), lines);

    const std::string error =
        R"({"type":"assistant","isApiErrorMessage":true,"error":"rate_limit","message":{"model":"m","content":[{"type":"text","text":"API Error · wait"}]}})"
        "\n";
    const auto failed = f.file("failed.jsonl", testing::claudeUserLine("go") + error);
    SessionSnapshot& card = f.card("s", "claude", failed.string());
    (void)card;
    const auto found = f.state().transcriptTailError(failed.string());
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->isRateLimit);
    EXPECT_FALSE(TranscriptFeed::tailError(failed.string(), 0).has_value());
}

} // namespace
} // namespace vidav
