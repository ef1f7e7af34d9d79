// When the cards' git facts are probed, and which probe results land on a card.
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

/// An AppState whose git probe records the folders it is asked about and answers a fixed result.
struct GitFixture {
    AppStateFixture app;
    std::mutex lock;
    std::vector<std::string> probed;
    GitProbeResult answer{GitBranchInfo{"feature/x", true}, SessionGitFacts{false, true, 2}};

    GitFixture() {
        app.state->gitFacts().setProbeOverride([this](const std::string& cwd) {
            const std::lock_guard guard(lock);
            probed.push_back(cwd);
            return answer;
        });
    }
    AppState& state() { return *app.state; }
    SessionSnapshot& card(const std::string& key, const std::string& cwd) {
        SessionSnapshot& made = app.addCard(key);
        made.cwd = cwd;
        return made;
    }
    /// Runs the probes started since the last call and gives their folders; their results then wait on the
    /// main queue.
    std::vector<std::string> takeProbed() {
        for (auto& work : std::exchange(app.heldGitProbes, {}))
            work();
        const std::lock_guard guard(lock);
        return std::exchange(probed, {});
    }
    const SessionSnapshot& at(const std::string& key) { return state().sessions().at(key); }
};

TEST(GitFactsProbe, AResultLandsOnlyWhileTheCardIsStillInTheProbedFolder) {
    GitFixture f;
    f.card("stays", "/w/a");
    f.card("moves", "/w/b");
    f.card("sealed", "/w/c");
    for (const char* key : {"stays", "moves", "sealed"})
        f.state().gitFacts().maybeRefresh(key, std::nullopt, "SessionStart");
    EXPECT_EQ(f.takeProbed(), (std::vector<std::string>{"/w/a", "/w/b", "/w/c"}));
    f.state().updateSessions([](SessionMap& sessions) {
        sessions.at("moves").cwd = "/w/elsewhere";
        sessions.at("sealed").exitSealed = true;
    });
    f.app.queue.runPending();

    EXPECT_EQ(f.at("stays").gitBranch, "feature/x");
    EXPECT_TRUE(f.at("stays").gitIsWorktree);
    EXPECT_EQ(f.at("stays").gitFacts, (SessionGitFacts{false, true, 2}));
    EXPECT_FALSE(f.at("moves").gitBranch);
    EXPECT_FALSE(f.at("sealed").gitBranch);
    EXPECT_EQ(f.state().gitFacts().completedCwds(), (std::map<std::string, std::string>{{"stays", "/w/a"}}))
        << "a dropped result is not recorded as completed";

    // A folder that stopped being a repository loses its branch and facts.
    f.answer = {};
    f.state().gitFacts().maybeRefresh("stays", std::string("/w/a"), "Stop");
    EXPECT_EQ(f.takeProbed(), std::vector<std::string>{"/w/a"});
    f.app.queue.runPending();
    EXPECT_FALSE(f.at("stays").gitBranch);
    EXPECT_FALSE(f.at("stays").gitIsWorktree);
    EXPECT_FALSE(f.at("stays").gitFacts);
}

TEST(GitFactsProbe, TheStandardProbeRunsOnTheGitQueueAndReadsARealFolder) {
    AppStateFixture app;
    app.state->gitFacts().setDispatch({});
    TemporaryDirectory folder{"vidav-git-probe"};
    std::filesystem::create_directories(folder.path() / ".git");
    writeFile(folder.path() / ".git" / "HEAD", "ref: refs/heads/feature/x\n");
    app.addCard("s").cwd = folder.path().string();
    app.state->gitFacts().maybeRefresh("s", std::nullopt, "SessionStart");
    app.state->gitFacts().waitForProbes();
    app.queue.runPending();
    EXPECT_EQ(app.state->sessions().at("s").gitBranch, "feature/x");
    EXPECT_FALSE(app.state->sessions().at("s").gitFacts) << "git finds no repository in a bare HEAD file";
    EXPECT_EQ(app.state->gitFacts().completedCwds().at("s"), folder.path().string());
}

TEST(GitFactsProbe, ProbesStillWaitingWhenTheStateGoesAwayRunNoGit) {
    GitFixture f;
    f.card("a", "/w/a");
    f.card("b", "/w/b");
    f.state().gitFacts().maybeRefresh("a", std::nullopt, "SessionStart");
    f.state().gitFacts().maybeRefresh("b", std::nullopt, "SessionStart");
    auto waiting = std::exchange(f.app.heldGitProbes, {});
    ASSERT_EQ(waiting.size(), 2u);
    f.app.state.reset();
    for (auto& work : waiting)
        work();
    const std::lock_guard guard(f.lock);
    EXPECT_TRUE(f.probed.empty()) << "a quit waits for no git of a card";
}

TEST(GitFactsProbe, EventsProbeANewFolderAStopAndABranchlessCardOnlyAfterAMinute) {
    GitFixture f;
    f.answer = {};
    f.card("s", "/w/a");
    f.card("branch", "/w/b").gitBranch = "main";
    SessionSnapshot& remote = f.card("remote", "/w/r");
    remote.remoteHostId = "host";
    f.app.addCard("no-folder");

    f.state().gitFacts().maybeRefresh("s", std::nullopt, "SessionStart");
    f.state().gitFacts().maybeRefresh("remote", std::nullopt, "SessionStart");
    f.state().gitFacts().maybeRefresh("no-folder", std::nullopt, "SessionStart");
    f.state().gitFacts().maybeRefresh("missing", std::nullopt, "SessionStart");
    EXPECT_EQ(f.takeProbed(), std::vector<std::string>{"/w/a"});
    f.app.queue.runPending();

    f.app.clock.advance(60s);
    f.state().gitFacts().maybeRefresh("s", std::string("/w/a"), "PreToolUse");
    EXPECT_TRUE(f.takeProbed().empty()) << "exactly 60 s is not more than a minute";
    f.app.clock.advance(1ms);
    f.state().gitFacts().maybeRefresh("s", std::string("/w/a"), "PreToolUse");
    EXPECT_EQ(f.takeProbed(), std::vector<std::string>{"/w/a"});
    f.state().gitFacts().maybeRefresh("s", std::string("/w/old"), "PreToolUse");
    EXPECT_EQ(f.takeProbed(), std::vector<std::string>{"/w/a"}) << "the folder changed";

    f.app.clock.advance(1h);
    f.state().gitFacts().maybeRefresh("branch", std::string("/w/b"), "PreToolUse");
    EXPECT_TRUE(f.takeProbed().empty()) << "a card with a branch is never stale";
    f.state().gitFacts().maybeRefresh("branch", std::string("/w/b"), "Stop");
    EXPECT_EQ(f.takeProbed(), std::vector<std::string>{"/w/b"});
}

TEST(GitFactsProbe, PanelOpensProbeAtMostEveryFiveSeconds) {
    GitFixture f;
    f.card("a", "/w/a").gitBranch = "main";
    f.card("b", "/w/b").gitBranch = "main";
    const TimePoint start = f.app.clock.now();

    EXPECT_EQ(f.state().panel().refreshGitFactsOnPanelExpand(start), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.takeProbed(), (std::vector<std::string>{"/w/a", "/w/b"}));
    EXPECT_TRUE(f.state().panel().refreshGitFactsOnPanelExpand(start + 4900ms).empty());
    EXPECT_TRUE(f.takeProbed().empty());

    // "b" is probed again by an event in between: five seconds later only "a" is old enough.
    f.app.clock.set(start + 1s);
    f.state().gitFacts().maybeRefresh("b", std::string("/w/b"), "Stop");
    f.takeProbed();
    EXPECT_EQ(f.state().panel().refreshGitFactsOnPanelExpand(start + 5000ms), std::vector<std::string>{"a"});
    EXPECT_EQ(f.takeProbed(), std::vector<std::string>{"/w/a"});
    EXPECT_EQ(f.state().gitFacts().checkedAt().at("a"), start + 5000ms);
}

TEST(GitFactsProbe, PanelOpenTakesTheTwelveLongestUnprobedCardsNeverProbedFirst) {
    const TestClock clock{kAppStateStart};
    const TimePoint now = kAppStateStart + 1h;
    SessionMap sessions;
    std::map<std::string, TimePoint> probedAt;
    for (int i = 0; i < 20; ++i) {
        const std::string key = "card" + std::to_string(100 + i);
        SessionSnapshot card(std::nullopt, clock.clock());
        card.cwd = "/w/" + key;
        card.gitBranch = "main";
        sessions.insert_or_assign(key, card);
        // Cards 100..103 were never probed; the others at falling ages, 104 the most recent.
        if (i >= 4)
            probedAt[key] = now - std::chrono::minutes(30 - i);
    }
    probedAt["card119"] = now - 4s; // too fresh
    SessionSnapshot unqualified(std::nullopt, clock.clock());
    unqualified.cwd = "/w/x";
    sessions.insert_or_assign("no-branch", unqualified);
    unqualified.gitBranch = "main";
    unqualified.exitSealed = true;
    sessions.insert_or_assign("sealed", unqualified);
    unqualified.exitSealed = false;
    unqualified.remoteHostId = "host";
    sessions.insert_or_assign("remote", unqualified);

    const auto targets = GitFactsChannel::expandProbeTargets(sessions, probedAt, now, 5s, 12);
    EXPECT_EQ(targets,
              (std::vector<std::string>{"card100", "card101", "card102", "card103", "card104", "card105",
                                        "card106", "card107", "card108", "card109", "card110", "card111"}));
}

} // namespace
} // namespace vidav::testing
