// The headless channel over a small card store, with real processes: a stand-in session process starts a run
// whose arguments hold "-p", and the run's row goes on the one card standing for its ancestor, in one write.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"

#include "PeerProcess.h"
#include "SmallCardStore.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

// The session process starts one run and waits for it; the run ends when the read of its starter's pipe
// gives end of file, so both go with the session process.
constexpr const char* headlessChannelSession = R"(import os, subprocess, sys
RUN = "import os\nos.read(int(os.environ['STARTER_PIPE']), 1)\n"
run, held = os.pipe()
subprocess.Popen([sys.executable, "-c", RUN, "claude", "-p", "x"],
                 env=dict(os.environ, STARTER_PIPE=str(run)), pass_fds=(run,)).wait()
)";

struct ClaudeHeadlessChannelTest : ::testing::Test, AgentSwitches {
    TemporaryDirectory scratch{"vidav-headless-channel"};
    TestClock clock{TimePoint{} + std::chrono::hours(1)};
    test::SmallCardStore store;
    std::set<std::string> hidden;
    ScriptedStateChores chores;
    bool claudeOn = true;
    std::unique_ptr<ClaudeHeadlessChannel> channel;

    bool agentEnabled(std::string_view source) const override { return source == "claude" && claudeOn; }

    void SetUp() override {
        ClaudeHeadlessChannel::Links links;
        links.clock = clock.clock();
        links.chores = &chores;
        chores.hidden = [this] { return hidden; };
        links.switches = this;
        channel = std::make_unique<ClaudeHeadlessChannel>(store, std::move(links));
    }
    /// The run under the session process once it has its own arguments; absent when it did not start.
    static std::optional<std::int32_t> runUnder(std::int32_t session) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline)
            for (const std::int32_t child : ProcessInfo::childPids(session))
                if (const auto arguments = ProcessInfo::arguments(child);
                    arguments && ClaudeChildLink::isPrintArgv(*arguments) && arguments->back() == "x")
                    return child;
        return std::nullopt;
    }
    void addSessionCard(const std::string& key, std::int32_t pid) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.source = "claude";
        card.cliPid = pid;
        card.cliStartTime = ProcessInfo::startTime(pid);
        store.sessions.insert_or_assign(key, std::move(card));
    }
    std::size_t rowsOn(const std::string& key) const { return store.sessions.at(key).subagents.size(); }
};

TEST_F(ClaudeHeadlessChannelTest, ARunsRowGoesOnTheOneCardOfItsAncestorAndLeavesWhenThatCardIsNoLongerOne) {
    PeerProcess session({"/usr/bin/python3", "-c", headlessChannelSession}, {},
                        scratch.path() / "session.log");
    ASSERT_GT(session.pid(), 0);
    const auto run = runUnder(session.pid());
    ASSERT_TRUE(run) << readFile(scratch.path() / "session.log");
    addSessionCard("S-parent", session.pid());
    addSessionCard("S-other", ::getpid());

    ClaudeAgentList::Record record;
    record.pid = *run;
    ASSERT_TRUE(channel->observe(record, "/profile:pid:" + std::to_string(*run), "/profile"));
    EXPECT_FALSE(
        channel->observe(ClaudeAgentList::Record{.pid = session.pid()}, "/profile:pid:session", "/profile"))
        << "the session itself is no print run";

    channel->refreshRows(clock.now());
    EXPECT_EQ(rowsOn("S-parent"), 1u);
    EXPECT_EQ(rowsOn("S-other"), 0u);
    EXPECT_EQ(store.writes, 1);
    channel->refreshRows(clock.now() + 1s);
    EXPECT_EQ(store.writes, 1) << "a row placed moments ago is not written again";

    // A second card for the same process: no card stands for it alone, and the row leaves.
    addSessionCard("S-twin", session.pid());
    channel->refreshRows(clock.now() + 2s);
    EXPECT_EQ(rowsOn("S-parent"), 0u);
    EXPECT_EQ(rowsOn("S-twin"), 0u);
    EXPECT_TRUE(channel->parents().empty());

    // A hidden card stands for nothing either: the twin hidden, the row comes back to the one left.
    hidden = {"S-twin"};
    channel->refreshRows(clock.now() + 3s);
    EXPECT_EQ(rowsOn("S-parent"), 1u);

    // Claude switched off: the runs are forgotten and their rows taken away.
    claudeOn = false;
    channel->refreshRows(clock.now() + 4s);
    EXPECT_TRUE(channel->runs().empty());
    EXPECT_EQ(rowsOn("S-parent"), 0u);
}

} // namespace
} // namespace vidav::testing
