// The transcript channel on its own, over a small card store: an attachment seeds the card through the store
// and follows a path once, and a record's interrupt goes to the status driver and the log.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Transcripts/EventSounds.h"
#include "Vidav/Transcripts/RolloutQuestions.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include "SmallCardStore.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "Vidav/Transcripts/TranscriptFeed.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Transcripts/ConversationTailDelta.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vidav::testing {
namespace {

using namespace std::chrono;

struct FollowedPaths : TranscriptFeed {
    std::vector<std::pair<std::string, std::string>> attached;
    std::vector<std::string> detached;
    void attach(const std::string& sessionId, const std::string& path, bool) override {
        attached.emplace_back(sessionId, path);
    }
    void detach(const std::string& sessionId) override { detached.push_back(sessionId); }
};

/// The fixture stands for the Codex command-line questions too, which hold no session's question, for the
/// sounds, which stay silent, and for the desktop app's threads, which answer no wait.
struct LoneTranscriptChannel : RolloutQuestions, EventSounds, ChatAppAnswers {
    TestClock clock{TimePoint{} + hours(1)};
    StatusEngine engine{clock.clock(), StatusConstants::standard};
    FollowedPaths feed;
    test::SmallCardStore store;
    std::vector<std::string> driverLines;
    ScriptedStateChores chores;
    const int& derivedPasses = chores.refreshes;
    std::unique_ptr<TranscriptChannel> channel;

    bool ownsQuestionSession(const std::string&) override { return false; }
    void handleEvent(const std::string&) override {}
    void receiveRolloutQuestionEvents(const std::vector<CodexQuestionLifecycleEvent>&, const std::string&,
                                      bool, const std::optional<std::string>&) override {}
    bool waitIsAnsweredInChatGPT(const std::string&) const override { return false; }

    LoneTranscriptChannel() {
        TranscriptChannel::Links links;
        links.clock = clock.clock();
        links.feed = &feed;
        links.engine = &engine;
        links.cliQuestions = this;
        links.sounds = this;
        links.chores = &chores;
        chores.onLog = [this](std::string_view category, std::string_view line) {
            if (category == StateChores::stateCategory)
                driverLines.emplace_back(line);
        };
        channel = std::make_unique<TranscriptChannel>(store, std::move(links));
        channel->bind(*this);
    }

    void addCard(const std::string& key, const std::string& source, std::optional<std::string> transcript) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.source = source;
        card.transcriptPath = std::move(transcript);
        store.sessions.emplace(key, std::move(card));
    }
};

TEST(TranscriptChannel, AnAttachmentSeedsTheCardThroughTheStoreAndFollowsEachPathOnce) {
    LoneTranscriptChannel lone;
    TemporaryDirectory folder;
    const auto transcript = folder.path() / "claude.jsonl";
    std::filesystem::copy_file(sharedFixture("claude-code/bash-turn/transcript.jsonl"), transcript);
    lone.addCard("s", "claude", transcript.string());
    lone.addCard("pathless", "claude", std::nullopt);

    lone.channel->attachIfNeeded("s");
    lone.channel->attachIfNeeded("pathless");
    lone.channel->attachIfNeeded("no-such-card");
    const SessionSnapshot& seeded = lone.store.sessions.at("s");
    EXPECT_EQ(seeded.lastUserPrompt, "say hello using bash");
    EXPECT_EQ(seeded.lastAssistantMessage, "Done: the command ran.");
    EXPECT_GE(lone.store.writes, 1);
    using Follow = std::pair<std::string, std::string>;
    EXPECT_EQ(lone.feed.attached, (std::vector<Follow>{{"s", transcript.string()}}));
    EXPECT_EQ(lone.channel->attachedPaths(),
              (std::map<std::string, std::string>{{"s", transcript.string()}}));

    const int writes = lone.store.writes;
    lone.channel->attachIfNeeded("s");
    EXPECT_EQ(lone.feed.attached.size(), 1u) << "the same path is followed once";
    EXPECT_EQ(lone.store.writes, writes) << "and not seeded again";

    lone.channel->forget("s");
    EXPECT_TRUE(lone.channel->attachedPaths().empty());
    EXPECT_EQ(lone.feed.detached, std::vector<std::string>{"s"});
}

TEST(TranscriptChannel, AnInterruptGoesToTheStatusDriverAndIsLoggedWithItsOutcome) {
    LoneTranscriptChannel lone;
    lone.addCard("c", "claude", std::nullopt);
    lone.addCard("x", "codex", std::nullopt);

    ConversationTailDelta interrupted;
    interrupted.sessionId = "c";
    interrupted.claudeInterrupt =
        ClaudeTranscriptInterrupt{std::nullopt, lone.clock.now() - milliseconds(1500), true};
    lone.channel->applyDelta(interrupted);
    ASSERT_EQ(lone.store.statusInputs.size(), 1u);
    EXPECT_EQ(lone.store.statusInputs[0].first, "c");
    EXPECT_EQ(lone.store.statusInputs[0].second,
              StatusInput::transcriptTurnInterrupted(*interrupted.claudeInterrupt));
    // The small store feeds no engine, so the card's turn never ended: the driver refused it.
    EXPECT_EQ(lone.driverLines, (std::vector<std::string>{"transcript-interrupt session=c toolUse=true "
                                                          "identity=time outcome=refused lagMs=1500"}));

    // Only a Claude card takes an interrupt, and a record for a card that is gone changes nothing.
    interrupted.sessionId = "x";
    lone.channel->applyDelta(interrupted);
    interrupted.sessionId = "gone";
    lone.channel->applyDelta(interrupted);
    EXPECT_EQ(lone.store.statusInputs.size(), 1u);
    EXPECT_EQ(lone.driverLines.size(), 1u);
    EXPECT_FALSE(lone.store.sessions.contains("gone"));
}

} // namespace
} // namespace vidav::testing
