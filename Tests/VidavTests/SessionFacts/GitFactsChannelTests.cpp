// The git facts channel on its own, over a small card store: a landed probe writes its card once and only
// when it says something new, and probes that outlive their owner run no git and land nothing.
#include "Vidav/SessionFacts/GitFactsChannel.h"

#include "SmallCardStore.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav::testing {
namespace {

using namespace std::chrono;

struct LoneGitFactsChannel {
    TestClock clock{TimePoint{} + hours(1)};
    ManualMainQueue mainQueue;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    test::SmallCardStore store;
    std::vector<std::function<void()>> held;
    std::vector<std::string> probed;
    GitProbeResult answer{GitBranchInfo{"main", false}, SessionGitFacts{true, true, 0}};
    std::unique_ptr<GitFactsChannel> channel;

    LoneGitFactsChannel() {
        GitFactsChannel::Links links;
        links.clock = clock.clock();
        links.mainQueue = &mainQueue;
        links.alive = alive;
        channel = std::make_unique<GitFactsChannel>(store, std::move(links));
        channel->setProbeOverride([this](const std::string& cwd) {
            probed.push_back(cwd);
            return answer;
        });
        channel->setDispatch([this](std::function<void()> work) { held.push_back(std::move(work)); });
    }

    void addCard(const std::string& key, const std::string& cwd) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.cwd = cwd;
        store.sessions.emplace(key, std::move(card));
    }
    /// Runs the held probes and then what they posted to the main queue.
    void land() {
        for (auto& work : std::exchange(held, {}))
            work();
        mainQueue.runPending();
    }
    long told(AppStateField field) const {
        return std::count(store.toldFields.begin(), store.toldFields.end(), field);
    }
};

TEST(GitFactsChannel, ALandedProbeWritesItsCardOnceAndTheSameAnswerAgainWritesNothing) {
    LoneGitFactsChannel lone;
    lone.addCard("s", "/w/a");
    lone.channel->maybeRefresh("s", std::nullopt, "SessionStart");
    EXPECT_TRUE(lone.probed.empty()) << "the probe waits for its dispatch";
    lone.land();

    const SessionSnapshot& card = lone.store.sessions.at("s");
    EXPECT_EQ(card.gitBranch, "main");
    EXPECT_EQ(card.gitFacts, (SessionGitFacts{true, true, 0}));
    EXPECT_EQ(lone.store.writes, 1);
    EXPECT_EQ(lone.channel->completedCwd("s"), "/w/a");
    EXPECT_EQ(lone.told(AppStateField::gitProbeCompletedCwd), 1);
    EXPECT_EQ(lone.channel->checkedAt().at("s"), lone.clock.now());

    lone.clock.advance(seconds(5));
    lone.channel->maybeRefresh("s", std::string("/w/a"), "Stop");
    lone.land();
    EXPECT_EQ(lone.probed, (std::vector<std::string>{"/w/a", "/w/a"}));
    EXPECT_EQ(lone.store.writes, 1) << "an unchanged result redraws nothing";
    EXPECT_EQ(lone.told(AppStateField::gitProbeCompletedCwd), 1) << "the same folder is recorded once";

    // The card goes: its record is forgotten with the next pass, and a pass with nothing to forget is quiet.
    lone.store.sessions.erase("s");
    lone.channel->forgetCompletionsOfGoneCards();
    lone.channel->forgetCompletionsOfGoneCards();
    EXPECT_TRUE(lone.channel->completedCwds().empty());
    EXPECT_EQ(lone.told(AppStateField::gitProbeCompletedCwd), 2);
}

TEST(GitFactsChannel, ProbesThatOutliveTheirOwnerRunNoGitAndLandNothing) {
    LoneGitFactsChannel lone;
    lone.addCard("ran", "/w/a");
    lone.addCard("waiting", "/w/b");
    lone.channel->maybeRefresh("ran", std::nullopt, "SessionStart");
    lone.channel->maybeRefresh("waiting", std::nullopt, "SessionStart");
    ASSERT_EQ(lone.held.size(), 2u);

    // The first probe ran before the owner went away; its result waits on the main queue.
    lone.held.front()();
    *lone.alive = false;
    lone.held.back()();
    lone.mainQueue.runPending();

    EXPECT_EQ(lone.probed, std::vector<std::string>{"/w/a"}) << "a waiting probe runs no git";
    EXPECT_FALSE(lone.store.sessions.at("ran").gitBranch);
    EXPECT_EQ(lone.store.writes, 0);
    EXPECT_TRUE(lone.channel->completedCwds().empty());
}

} // namespace
} // namespace vidav::testing
