// Cards follow their transcripts through the live tailer: real files appended while attached, real inotify,
// the records reaching the real AppState and status driver through the main queue driven by hand.
#include "Tests/VidavTests/Transcripts/TranscriptTestSupport.h"
#include "Vidav/Transcripts/TranscriptChannel.h"
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFollowedSession = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";

void appendLine(const std::filesystem::path& path, const std::string& line) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line;
}

class TranscriptFollowTest : public ::testing::Test {
protected:
    IoThread io;
    std::shared_ptr<InotifyWatcher> files = InotifyWatcher::create(io.context()).value();
    std::shared_ptr<TranscriptFeed> feed = std::make_shared<TranscriptFeed>(files);
    std::unique_ptr<testing::AppStateFixture> app = std::make_unique<testing::AppStateFixture>(
        [this](AppStateServices& services) { services.transcripts = feed; });
    testing::TemporaryDirectory folder{"vidav-follow"};

    /// Runs the main queue until `condition` holds, for at most twenty seconds of real time.
    bool runUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            app->queue.runPending();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
    }

    /// A Claude card following a new empty transcript, once the tailer's attach has run (it follows from
    /// the end the file has then).
    std::filesystem::path followedClaudeCard(const std::string& sessionId, const std::string& name) {
        const auto path = folder.path() / name;
        testing::writeFile(path, "");
        SessionSnapshot& card = app->addCard(sessionId);
        card.source = "claude";
        card.transcriptPath = path.string();
        app->state->transcriptChannel().attachIfNeeded(sessionId);
        EXPECT_EQ(feed->followedSessionCount(), 1u);
        return path;
    }
};

TEST_F(TranscriptFollowTest, ACardWhoseTranscriptIsWrittenLineByLineEndsWithItsPromptReplyAndRows) {
    const auto transcript = followedClaudeCard(kFollowedSession, "claude.jsonl");

    std::istringstream fixture(
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl")));
    for (std::string line; std::getline(fixture, line);)
        appendLine(transcript, line + "\n");

    ASSERT_TRUE(runUntil([&] {
        return app->state->cards().at(kFollowedSession).lastAssistantMessage == "Done: the command ran.";
    })) << "the reply did not arrive";
    const SessionSnapshot& followed = app->state->cards().at(kFollowedSession);
    EXPECT_EQ(followed.lastUserPrompt, "say hello using bash");
    const auto rows = testing::markedRows(followed);
    // The rows end with the turn's prompt and its final reply.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front(), "> say hello using bash");
    EXPECT_EQ(rows.back(), "< Done: the command ran.");
}

TEST_F(TranscriptFollowTest, RecordsOfOneSessionAreAppliedInOrderAndARemovedCardTakesNone) {
    const auto transcript = followedClaudeCard("s", "order.jsonl");

    // Each line waits for the tailer to have read the one before, so each comes as a record of its own.
    for (int k = 1; k <= 12; ++k) {
        appendLine(transcript, testing::claudeUserLine("prompt " + std::to_string(k)));
        ASSERT_TRUE(runUntil([&] {
            return app->state->cards().at("s").lastUserPrompt == "prompt " + std::to_string(k);
        })) << k;
    }
    const auto rows = testing::markedRows(app->state->cards().at("s"));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), "> prompt 3");
    EXPECT_EQ(rows.back(), "> prompt 12");

    app->state->removeSession("s", StatusRemovalReason::cardWithdrawn);
    EXPECT_FALSE(app->state->transcriptChannel().attachedPaths().contains("s"));
    ASSERT_TRUE(runUntil([&] { return feed->followedSessionCount() == 0; }));
    appendLine(transcript, testing::claudeUserLine("after removal"));
    app->queue.runPending();
    EXPECT_FALSE(app->state->cards().contains("s"));
}

TEST_F(TranscriptFollowTest, ARecordArrivingAfterTheStateIsGoneIsDropped) {
    const auto transcript = followedClaudeCard("s", "late.jsonl");
    app->queue.runPending();
    ASSERT_EQ(app->queue.pendingCount(), 0u);
    appendLine(transcript, testing::claudeUserLine("late"));
    // Wait until the tailer has posted the record, then let the state go before the queue runs it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (app->queue.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_GT(app->queue.pendingCount(), 0u);
    app->state.reset();
    app->queue.runPending();
}

} // namespace
} // namespace vidav
