// The returning channel over a small card store and the real transcript reader, with a real Claude Code
// transcript: a restored card's queued read lands only under its latest stamp and while the card keeps its
// transcript, and an unchanged transcript is answered from what was learnt instead of read again.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Visibility/ReturningChannel.h"

#include "SmallCardStore.h"
#include "TestSupport.h"
#include "Vidav/Visibility/SessionVisibility.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <variant>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

// The reads are counted: one that the channel should have answered from its memo shows as one too many.
class CountedReads final : public SessionVisibility {
public:
    std::atomic<int> reads = 0;
    TranscriptInteraction::Newest readNewestRealInteraction(const std::string& path,
                                                            std::optional<TimePoint> horizon) override {
        ++reads;
        return SessionVisibility::readNewestRealInteraction(path, horizon);
    }
};

struct ReturningChannelTest : ::testing::Test {
    // The real turn's prompt; the clock stands a day after it, inside the return window.
    const TimePoint promptedAt = *parseISO8601("2026-12-16T18:53:02.889Z");
    TemporaryDirectory scratch{"vidav-returning-channel"};
    ManualMainQueue queue{promptedAt + 24h};
    InMemorySettingsBackend settings;
    std::shared_ptr<CountedReads> visibility = std::make_shared<CountedReads>();
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    test::SmallCardStore store;
    ScriptedStateChores chores;
    /// Each landed stamp asks for one save, after its refresh.
    const int& landed = chores.saves;
    std::unique_ptr<ReturningChannel> channel;
    std::string transcript;

    void SetUp() override {
        ReturningChannel::Links links;
        links.clock = VidavClock{[this] { return queue.now(); }};
        links.mainQueue = &queue;
        links.settings = &settings;
        links.visibility = visibility;
        links.alive = alive;
        links.chores = &chores;
        channel = std::make_unique<ReturningChannel>(store, std::move(links));

        transcript = (scratch.path() / "transcript.jsonl").string();
        writeFile(transcript, readFile(sharedFixture("claude-code/bash-turn/transcript.jsonl")));
        SessionSnapshot card(promptedAt - 1h, VidavClock{[this] { return queue.now(); }});
        card.source = "claude";
        card.transcriptPath = transcript;
        store.sessions.insert_or_assign("c", std::move(card));
    }
    void settle() {
        channel->waitForReads();
        queue.runPending();
    }
    const SessionSnapshot& card() const { return store.sessions.at("c"); }
    /// What the reader itself answers for the real transcript: the stamp carries it as it is.
    std::optional<TimePoint> newestInteraction() const {
        const auto answer = SessionVisibility{}.readNewestRealInteraction(transcript, std::nullopt);
        const auto* found = std::get_if<TranscriptInteraction::Found>(&answer);
        return found ? std::optional(found->at) : std::nullopt;
    }
};

TEST_F(ReturningChannelTest, AQueuedReadLandsOnlyUnderTheCardsLatestStampAndWhileItKeepsItsTranscript) {
    channel->queue("c");
    channel->queue("c");
    settle();
    EXPECT_EQ(visibility->reads, 2) << "both reads ran before either landed";
    EXPECT_EQ(landed, 1) << "only the latest stamp lands";
    EXPECT_EQ(card().reappearedAt, queue.now());
    ASSERT_TRUE(newestInteraction());
    EXPECT_EQ(card().lastRealInteractionAt, newestInteraction());

    // The transcript is unchanged: the next stamp is answered without a read, and still written.
    const int writes = store.writes;
    channel->stamp("c", std::nullopt);
    EXPECT_EQ(visibility->reads, 2);
    EXPECT_EQ(store.writes, writes + 1);

    // The card follows another transcript by the time its read comes back: the read does not land.
    writeFile(transcript, readFile(sharedFixture("claude-code/bash-turn/transcript.jsonl")) + "\n");
    channel->queue("c");
    store.sessions.at("c").transcriptPath = (scratch.path() / "other.jsonl").string();
    settle();
    EXPECT_EQ(visibility->reads, 3);
    EXPECT_EQ(landed, 1);
}

TEST_F(ReturningChannelTest, OnlyAClaudeCardWithATranscriptIsStamped) {
    store.sessions.at("c").source = "codex";
    channel->stamp("c", transcript);
    store.sessions.at("c").source = "claude";
    store.sessions.at("c").transcriptPath.reset();
    channel->stamp("c", std::nullopt);
    channel->stamp("nobody", transcript);
    EXPECT_EQ(visibility->reads, 0);
    EXPECT_EQ(store.writes, 0);
    channel->stamp("c", transcript);
    EXPECT_EQ(visibility->reads, 1) << "the given path stands in for the card's own";
    ASSERT_TRUE(newestInteraction());
    EXPECT_EQ(card().lastRealInteractionAt, newestInteraction());
}

} // namespace
} // namespace vidav::testing
