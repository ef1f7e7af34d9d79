// The Terminal.app tab titles channel on its own, over a small card store: a read on its queue hands its
// titles to the candidate cards only, and a clock that went back does not hold the next read off.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Jump/TerminalTabTitleChannel.h"

#include "SmallCardStore.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// Answers every read with the same titles and counts the reads.
struct CountedTitles : TerminalTabTitleProbe {
    std::mutex lock;
    int reads = 0;
    TerminalTabTitleReadResult readTitles() override {
        const std::lock_guard guard(lock);
        ++reads;
        return TerminalTabTitleReadResult::titles({{"/dev/ttys001", "fix tests"}, {"/dev/ttys002", "muxed"}});
    }
    int count() {
        const std::lock_guard guard(lock);
        return reads;
    }
};

/// The fixture stands for the cards' name inputs too, and counts their rebuilds.
struct LoneTabTitleChannel : NameInputRebuilds {
    TestClock clock{TimePoint{} + hours(1)};
    ManualMainQueue mainQueue;
    std::shared_ptr<CountedTitles> probe = std::make_shared<CountedTitles>();
    test::SmallCardStore store;
    ScriptedStateChores chores;
    int rebuilds = 0;
    std::unique_ptr<TerminalTabTitleChannel> channel;

    void rebuildNameInputs() override { ++rebuilds; }

    LoneTabTitleChannel() {
        TerminalTabTitleChannel::Links links;
        links.clock = clock.clock();
        links.mainQueue = &mainQueue;
        links.alive = std::make_shared<bool>(true);
        links.probe = probe;
        links.chores = &chores;
        channel = std::make_unique<TerminalTabTitleChannel>(store, std::move(links));
        channel->bind(*this);
    }

    void addCard(const std::string& key, const std::string& tty, bool multiplexed = false) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.source = "claude";
        card.termBundleId = "com.apple.Terminal";
        card.ttyPath = tty;
        if (multiplexed)
            card.capturedEnvironment["TMUX"] = "/tmp/tmux-1000/default,1,0";
        store.sessions.emplace(key, std::move(card));
    }
    void refresh(TimePoint at) {
        channel->refreshIfNeeded(at);
        channel->waitForReads();
        mainQueue.runPending();
    }
    std::optional<std::string> title(const std::string& key) const {
        return channel->titleOf(store.sessions.at(key));
    }
};

TEST(TerminalTabTitleChannel, AReadOnItsQueueGivesTheCandidateCardsTheirTabsTitlesAndWritesNoCard) {
    LoneTabTitleChannel lone;
    lone.addCard("tab", "/dev/ttys001");
    lone.addCard("muxed", "/dev/ttys002", true);
    lone.refresh(lone.clock.now());
    EXPECT_EQ(lone.probe->count(), 0) << "nothing is read before the launch arms the reader";

    lone.channel->arm();
    lone.channel->refreshIfNeeded(lone.clock.now());
    EXPECT_TRUE(lone.channel->fetch().inFlight);
    lone.channel->waitForReads();
    EXPECT_EQ(lone.rebuilds, 0) << "the outcome waits for the main queue";
    lone.mainQueue.runPending();

    EXPECT_EQ(lone.probe->count(), 1);
    EXPECT_FALSE(lone.channel->fetch().inFlight);
    EXPECT_EQ(lone.rebuilds, 1);
    EXPECT_EQ(lone.title("tab"), "fix tests");
    EXPECT_EQ(lone.title("muxed"), std::nullopt) << "the tab shows the multiplexer";
    EXPECT_EQ(lone.store.writes, 0) << "the titles reach the cards through the name inputs";
}

TEST(TerminalTabTitleChannel, AnAttemptStampedAfterNowDoesNotHoldTheNextReadOff) {
    LoneTabTitleChannel lone;
    lone.addCard("tab", "/dev/ttys001");
    lone.channel->arm();
    const TimePoint start = lone.clock.now();
    lone.refresh(start);
    lone.refresh(start + seconds(29));
    EXPECT_EQ(lone.probe->count(), 1) << "titles and attempt are both fresh";

    // The clock went back ten seconds: the titles look fresh, but the attempt lies ahead.
    lone.clock.set(start - seconds(10));
    lone.refresh(lone.clock.now());
    EXPECT_EQ(lone.probe->count(), 2);
    EXPECT_EQ(lone.channel->fetch().lastAttemptAt, start - seconds(10));
}

} // namespace
} // namespace vidav::testing
