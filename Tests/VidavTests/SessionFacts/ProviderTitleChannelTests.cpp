// The provider titles channel on its own, over a small card store: a queued read of a real transcript under
// the test's home settles the card's provider id, lands through the store and is saved, an unchanged read
// writes nothing, and a read that outlives its owner lands nothing.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/SessionFacts/ProviderTitleChannel.h"

#include "SmallCardStore.h"
#include "TestClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vidav::testing {
namespace {

using namespace std::chrono;

struct LoneProviderTitleChannel {
    TestClock clock{TimePoint{} + hours(1)};
    ManualMainQueue mainQueue;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    test::SmallCardStore store;
    ScriptedStateChores chores;
    const int& saves = chores.saves;
    std::unique_ptr<ProviderTitleChannel> channel;

    LoneProviderTitleChannel() {
        ProviderTitleChannel::Links links;
        links.mainQueue = &mainQueue;
        links.alive = alive;
        links.chores = &chores;
        channel = std::make_unique<ProviderTitleChannel>(store, std::move(links));
    }

    /// A local Claude card in `/work/site` whose transcript names it `title`.
    void titledClaudeCard(const std::string& key, std::string_view title) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.source = "claude";
        card.cwd = "/work/site";
        store.sessions.emplace(key, std::move(card));
        const std::string path = *SessionTitleStore::claudeTitlePath(key, std::string("/work/site"));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, R"({"type":"custom-title","customTitle":")" + std::string(title) + "\"}\n");
    }
    void settle() {
        channel->waitForReads();
        mainQueue.runPending();
    }
    const SessionSnapshot& at(const std::string& key) const { return store.sessions.at(key); }
};

TEST(ProviderTitleChannel,
     AQueuedReadSettlesTheIdLandsThroughTheStoreAndIsSavedAndTheSameTitleWritesNothing) {
    LoneProviderTitleChannel lone;
    lone.titledClaudeCard("s", "Fix the parser");
    lone.channel->refresh("s", std::nullopt, false);
    EXPECT_EQ(lone.at("s").providerSessionId, "s") << "a local agent's card is its own provider id";
    EXPECT_EQ(lone.store.writes, 1);
    EXPECT_FALSE(lone.at("s").sessionTitle) << "the read waits on its queue";
    lone.settle();

    EXPECT_EQ(lone.at("s").sessionTitle, "Fix the parser");
    EXPECT_EQ(lone.at("s").sessionTitleSource, SessionTitleSource::claudeCustomTitle);
    EXPECT_EQ(lone.store.writes, 2);
    EXPECT_EQ(lone.saves, 1);
    EXPECT_EQ(lone.channel->generations().at("s"), 1U);

    // The file is unchanged: the memo answers at once, and the same title changes nothing.
    lone.channel->refresh("s", std::nullopt, false);
    lone.settle();
    EXPECT_EQ(lone.store.writes, 2);
    EXPECT_EQ(lone.saves, 1);
    EXPECT_EQ(lone.channel->generations().at("s"), 2U);
}

TEST(ProviderTitleChannel, AQueuedReadThatOutlivesItsOwnerLandsNothing) {
    LoneProviderTitleChannel lone;
    lone.titledClaudeCard("s", "Never shown");
    lone.channel->refresh("s", std::nullopt, false);
    *lone.alive = false;
    lone.settle();
    EXPECT_FALSE(lone.at("s").sessionTitle);
    EXPECT_EQ(lone.store.writes, 1) << "only the provider id was settled";
    EXPECT_EQ(lone.saves, 0);
}

} // namespace
} // namespace vidav::testing
