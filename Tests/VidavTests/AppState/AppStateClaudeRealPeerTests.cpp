// A real Claude Code `-p` run against the loopback model stand-in, whose Bash tool sleeps: what the agent
// list, the session registry and the child links make of it, and the sleeping child's hook event landing on
// the run's card.
#include "AppStateTestSupport.h"

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

const char* const claudeRelease = "node_modules/@anthropic-ai/claude-code/bin/claude.exe";

// One line from a FIFO the peer writes into; empty when nothing came within the limit.
std::string lineFromFifo(const fs::path& fifo, int limitMs) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string line;
    pollfd polled{fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&polled, 1, limitMs) > 0) {
        char buffer[64];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            line.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 && !line.empty())
            break;
    }
    ::close(fd);
    return line;
}

struct ClaudeRealPeerTest : ::testing::Test, AppStateFixture {
    TemporaryDirectory scratch{"vidav-claude-real"};
    pid_t toolChild = 0;

    ~ClaudeRealPeerTest() override {
        if (toolChild > 1)
            ::kill(toolChild, SIGKILL); // the Bash tool's sleep has a process group of its own
    }
};

TEST_F(ClaudeRealPeerTest, ASleepingBashChildOfAPrintRunLinksToItsCardOnlyAsAnSDKRun) {
    std::string failure;
    const auto peer =
        npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348", claudeRelease, failure);
    ASSERT_TRUE(peer) << failure;
    const std::string claude = (*peer / claudeRelease).string();
    const fs::path profile = scratch.path() / "profile";
    const fs::path work = scratch.path() / "work";
    const fs::path ready = scratch.path() / "ready";
    fs::create_directories(profile);
    fs::create_directories(work);
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);

    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    PeerProcess model(
        {"/usr/bin/python3", (fs::path(paths::ownFixtures) / "peers/mock_anthropic.py").string(),
         std::to_string(port)},
        {"MOCK_COMMAND=echo $$ > " + ready.string() + "; exec sleep 120"}, scratch.path() / "model.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!acceptsConnections(static_cast<std::uint16_t>(port)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(acceptsConnections(static_cast<std::uint16_t>(port)))
        << readFile(scratch.path() / "model.log");

    const std::vector<std::string> agentEnvironment{"CLAUDE_CONFIG_DIR=" + profile.string(),
                                                    "ANTHROPIC_BASE_URL=http://127.0.0.1:" +
                                                        std::to_string(port),
                                                    "ANTHROPIC_API_KEY=sk-ant-dummy",
                                                    "DISABLE_TELEMETRY=1",
                                                    "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
                                                    "WORK=" + work.string(),
                                                    "CLAUDE=" + claude};
    PeerProcess run({"/bin/sh", "-c", R"(cd "$WORK" && exec "$CLAUDE" -p "run it" --allowedTools Bash)"},
                    agentEnvironment, scratch.path() / "claude.log");
    const std::string line = lineFromFifo(ready, 90'000);
    ASSERT_FALSE(line.empty()) << readFile(scratch.path() / "claude.log");
    toolChild = std::stoi(line);
    const pid_t agent = run.pid();

    // The agent list shows the run as a busy interactive session; the probe's child sees the same profile.
    SystemClaudeAgentListProbe probe = SystemClaudeAgentListProbe::application();
    probe.executable = [claude] { return std::optional<std::string>(claude); };
    probe.environment["DISABLE_TELEMETRY"] = "1";
    probe.environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    probe.timeout = 30;
    const auto listed = probe.read(profile.string());
    ASSERT_TRUE(listed) << rawValue(listed.error());
    ASSERT_EQ(listed->records.size(), 1u);
    const ClaudeAgentList::Record& row = listed->records[0];
    EXPECT_EQ(row.kind, "interactive");
    EXPECT_EQ(row.activity, ClaudeAgentList::Activity::working);
    EXPECT_EQ(row.pid, agent);
    ASSERT_TRUE(row.sessionID);

    // The registry holds "<pid>.json" beside a "<pid>.<hex>.key"; only the first is read.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(profile / "sessions"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [&](const std::string& name) { return name.ends_with(".key"); }),
              1)
        << ::testing::PrintToString(names);
    const auto registry = ClaudeChildChannel::readSessionRegistry(profile.string());
    ASSERT_TRUE(registry);
    ASSERT_EQ(registry->size(), 1u);
    EXPECT_EQ(registry->front().pid, agent);
    EXPECT_EQ(registry->front().sessionID, *row.sessionID);

    // The sleeping Bash child carries the run's stamp; it is no print run by its arguments, so it links only
    // as the child of an SDK entry point.
    const auto facts = ClaudeChildLink::liveProcessFacts();
    const ClaudeChildLink::Parent expected{*row.sessionID,
                                           {agent, ProcessInfo::startTime(agent)},
                                           {toolChild, ProcessInfo::startTime(toolChild)}};
    EXPECT_EQ(ClaudeChildLink::printChildParent(toolChild, true, facts), expected);
    EXPECT_EQ(ClaudeChildLink::printChildParent(toolChild, false, facts), std::nullopt);

    // A hook of the child lands on the run's card, under the child's id.
    SessionSnapshot& card = addCard(*row.sessionID);
    card.cliPid = agent;
    card.cliStartTime = ProcessInfo::startTime(agent);
    const auto adopted = state->hostAdoptedEvent(
        parseHookEvent(JSONValue{{"hook_event_name", "PreToolUse"},
                                 {"session_id", "child-session"},
                                 {"tool_name", "Bash"},
                                 {"_ppid", toolChild},
                                 {"_captured_env", {{"CLAUDE_CODE_ENTRYPOINT", "sdk-cli"}}}}));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->sessionId, *row.sessionID);
    EXPECT_EQ(adopted->rawJSON["agent_id"], "child-session");
}

/// The real probe, counting the reads the census makes and keeping their outcomes.
struct CountedProbe : ClaudeAgentListProbe {
    explicit CountedProbe(SystemClaudeAgentListProbe probe) : real(std::move(probe)) {}
    ClaudeAgentListProbeResult read(const std::string& profile, std::stop_token stop) override {
        auto result = real.read(profile, stop);
        outcomes.push_back(result.has_value());
        return result;
    }
    SystemClaudeAgentListProbe real;
    std::vector<bool> outcomes; ///< written on the census queue, read once it is idle
};

/// Every entry under `root`: its kind, mode, size and modification time, and a file's bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        std::string facts = std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
                            std::to_string(status.st_mtim.tv_sec) + "." +
                            std::to_string(status.st_mtim.tv_nsec);
        if (S_ISREG(status.st_mode))
            facts += " " + readFile(entry.path());
        tree[fs::relative(entry.path(), root).string()] = facts;
    }
    return tree;
}

// A new user's home: hooks installed into ~/.claude before Claude ever ran, then real turns of Claude Code in
// a folder deeper than 200 characters. The application's census around them leaves Claude's folders byte for
// byte as they were, no later turn complains of a missing configuration, and the transcripts' folder is the
// one the project-folder rule names.
TEST_F(ClaudeRealPeerTest, TheCensusLeavesClaudesFilesAsTheyWereAndADeepFolderIsNamedByTheRule) {
    std::string failure;
    const auto peer =
        npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348", claudeRelease, failure);
    ASSERT_TRUE(peer) << failure;
    const std::string claude = (*peer / claudeRelease).string();
    const fs::path home = scratch.path() / "home";
    fs::path work = scratch.path() / "deep";
    for (int level = 1; work.string().size() <= 220; ++level)
        work /= "segment.with spaces-" + std::to_string(level);
    fs::create_directories(home / ".claude");
    fs::create_directories(work);
    writeFile(home / ".claude/settings.json", "{\"hooks\": {}}\n");

    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    PeerProcess model({"/usr/bin/python3",
                       (fs::path(paths::ownFixtures) / "peers/mock_anthropic.py").string(),
                       std::to_string(port)},
                      {}, scratch.path() / "model.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!acceptsConnections(static_cast<std::uint16_t>(port)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(acceptsConnections(static_cast<std::uint16_t>(port)));

    auto shared = std::make_shared<InMemorySettingsBackend>();
    shared->setValue("claude_config_dir", (home / ".claude").string());
    SettingsStore::setDefaultsOverride(shared);
    struct Restore {
        ~Restore() { SettingsStore::setDefaultsOverride(nullptr); }
    } restore;
    auto probe = std::make_shared<CountedProbe>(SystemClaudeAgentListProbe::application());
    probe->real.executable = [claude] { return std::optional<std::string>(claude); };
    probe->real.environment["DISABLE_TELEMETRY"] = "1";
    probe->real.environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    probe->real.environment["HOME"] = home.string();
    probe->real.environment.erase("CLAUDE_CONFIG_DIR");
    probe->real.timeout = 30;
    state->claudeCensus().setProbe(probe);
    state->claudeCensus().setActive(true);
    const auto censusLeavesHomeAlone = [&](const char* when) {
        const auto before = treeOf(home);
        clock.advance(std::chrono::seconds(120));
        state->claudeCensus().refreshIfDue();
        state->claudeCensus().waitForReads();
        queue.runPending();
        EXPECT_EQ(treeOf(home), before) << when;
        EXPECT_EQ(probe->outcomes, std::vector<bool>{true}) << when << ": one census read, a list";
        probe->outcomes.clear();
    };
    const auto turn = [&](const std::string& name) {
        ChildProcess run({claude, "-p", "say hi"},
                         nestedRunEnvironment({"HOME=" + home.string(),
                                               "ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(port),
                                               "ANTHROPIC_API_KEY=sk-ant-dummy", "DISABLE_TELEMETRY=1",
                                               "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"}),
                         work, scratch.path() / name);
        EXPECT_EQ(run.waitFor(std::chrono::seconds(120)), 0) << readFile(scratch.path() / name);
        return readFile(scratch.path() / name);
    };

    censusLeavesHomeAlone("before Claude ever ran");
    EXPECT_FALSE(fs::exists(home / ".claude.json"));
    EXPECT_NE(turn("first.log").find("Done"), std::string::npos);
    censusLeavesHomeAlone("after a turn");
    const std::string second = turn("second.log");
    EXPECT_EQ(second.find("configuration file not found"), std::string::npos) << second;
    censusLeavesHomeAlone("after a second turn");

    std::vector<std::string> projects;
    for (const auto& entry : fs::directory_iterator(home / ".claude/projects"))
        projects.push_back(entry.path().filename().string());
    EXPECT_EQ(projects, std::vector<std::string>{ClaudeProjectDir::encoded(fs::canonical(work).string())});
}

} // namespace
} // namespace vidav::testing
