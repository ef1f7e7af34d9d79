#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Platform/ProcessTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vidav::testing {
namespace {

struct FakeProcess {
    std::optional<std::string> executable;
    std::vector<std::string> arguments;
};

ProcessTableReader fakeTable(const std::map<std::int32_t, FakeProcess>& processes) {
    return {
        [processes] {
            std::vector<std::int32_t> pids;
            for (const auto& [pid, process] : processes)
                pids.push_back(pid);
            return pids;
        },
        [processes](std::int32_t pid) -> std::optional<std::string> {
            const auto found = processes.find(pid);
            return found == processes.end() ? std::nullopt : found->second.executable;
        },
        [processes](std::int32_t pid) -> std::optional<std::vector<std::string>> {
            const auto found = processes.find(pid);
            if (found == processes.end())
                return std::nullopt;
            return found->second.arguments;
        },
    };
}

TEST(CodexProcesses, FindsOnlyCodexProcessesInTheCandidatesOrder) {
    const auto table = fakeTable({
        {10, {"/home/jo/.codex/packages/standalone/releases/0.80.1/bin/codex", {}}},
        {11, {"/usr/local/bin/codex", {}}},
        {12, {"/usr/bin/node", {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}}},
        {13, {"/usr/bin/node", {"node", "/srv/app/server.js"}}},
        {14, {"/Applications/ChatGPT.app/Contents/Resources/codex", {}}},
        {15, {std::nullopt, {}}},
        {16, {"/home/jo/.CODEX/packages/standalone/releases/1.0/bin/codex", {}}},
        {17, {"/opt/Codex.app/Contents/MacOS/Codex", {}}},
        {18, {"/opt/Cursor.app/Contents/codex", {}}},
        {19, {"/usr/bin/node", {"node", "/x/openai-codex/cli.js"}}},
    });
    EXPECT_EQ(CodexProcesses::findCodexPids(table, {}), (std::vector<std::int32_t>{10, 12, 14, 16, 17, 19}));
    EXPECT_EQ(CodexProcesses::findCodexPids(table, {19, 11, 10, 99}), (std::vector<std::int32_t>{19, 10}));
    EXPECT_EQ(CodexProcesses::findCodexPids(table, {}, [](std::int32_t pid) { return pid == 12; }),
              (std::vector<std::int32_t>{10, 14, 16, 17, 19}))
        << "the application's own app-server children never count";
}

// The processes of Codex 0.177.3 installed with "npm install -g @openai/codex" and run in tmux, as /proc
// shows them: the bin link under Node, the native program it starts, and the app-server daemon that program
// starts with its helper; beside them the standalone installer's copy.
TEST(CodexProcesses, RecognisesCodexAsLinuxInstallsRunIt) {
    const std::string vendor =
        "/usr/lib/node_modules/@openai/codex/node_modules/@openai/codex-linux-x64/vendor/"
        "x86_64-unknown-linux-musl/bin/codex";
    const std::string daemon =
        "/home/jo/.codex/packages/app-server-daemon/releases/0.177.3-x86_64-unknown-linux-musl/bin/codex";
    struct Case {
        const char* what;
        FakeProcess process;
        bool counts;
    };
    const std::vector<Case> cases{
        {"npm's bin link under Node", {"/usr/bin/node /usr/bin/codex", {"node", "/usr/bin/codex"}}, true},
        {"a user prefix's bin link with options",
         {"/usr/bin/node /home/jo/.npm-global/bin/codex",
          {"node", "/home/jo/.npm-global/bin/codex", "resume", "--last"}},
         true},
        {"a project's local bin link",
         {"/usr/bin/node /srv/p/node_modules/.bin/codex", {"node", "/srv/p/node_modules/.bin/codex"}},
         true},
        {"npm's native program", {vendor, {vendor}}, true},
        {"the native program of a pnpm install",
         {"/home/jo/.local/share/pnpm/global/5/.pnpm/@openai+codex-linux-arm64@0.177.3/node_modules/@openai/"
          "codex-linux-arm64/vendor/aarch64-unknown-linux-musl/bin/codex",
          {"codex"}},
         true},
        {"the standalone release",
         {"/home/jo/.codex/packages/standalone/releases/0.177.3-x86_64-unknown-linux-musl/bin/codex",
          {"codex"}},
         true},
        {"the managed daemon",
         {daemon, {daemon, "app-server", "--listen", "unix://", "--managed-daemon"}},
         false},
        {"the daemon's helper", {daemon, {daemon, "app-server", "daemon", "pid-update-loop"}}, false},
        {"a Node server given the word codex",
         {"/usr/bin/node /srv/app/server.js", {"node", "/srv/app/server.js", "codex"}},
         false},
        {"a codex program outside any install", {"/usr/local/bin/codex", {"codex"}}, false},
        {"a vendor folder of another package",
         {"/usr/lib/node_modules/other/vendor/bin/codex", {"codex"}},
         false},
    };
    for (const Case& each : cases) {
        const auto table = fakeTable({{40, each.process}});
        EXPECT_EQ(CodexProcesses::findCodexPids(table, {}, [](std::int32_t) { return false; }).size(),
                  each.counts ? 1u : 0u)
            << each.what;
    }
}

TEST(CodexProcesses, TheSystemTableSeesThisProcess) {
    const auto table = ProcessTableReader::system();
    const auto pids = table.allPids();
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    const auto executable = table.executablePath(::getpid());
    ASSERT_TRUE(executable);
    EXPECT_TRUE(executable->ends_with("ZovirOrezTests")) << *executable;
    EXPECT_TRUE(CodexProcesses::findCodexPids(table, {::getpid()}).empty());
}

TEST(InheritedEnvironmentWalkMemo, KeysNameTheProcessAndItsStart) {
    EXPECT_EQ(InheritedEnvironmentWalkMemo::key(42, 1700000000.0), "42@1700000000.0");
    EXPECT_EQ(InheritedEnvironmentWalkMemo::key(42, 1700000000.25), "42@1700000000.25");
    EXPECT_EQ(InheritedEnvironmentWalkMemo::key(42, std::nullopt), "42@?");
}

TEST(InheritedEnvironmentWalkMemo, TheMissPastTheLimitEmptiesTheMemoFirst) {
    InheritedEnvironmentWalkMemo memo;
    for (int index = 0; index < 512; ++index)
        memo.insert(InheritedEnvironmentWalkMemo::key(index, std::nullopt));
    EXPECT_EQ(memo.size(), 512u);
    memo.insert("0@?"); // already known: still counts as a full memo
    EXPECT_EQ(memo.size(), 1u);
    EXPECT_TRUE(memo.contains("0@?"));
    EXPECT_FALSE(memo.contains("1@?"));

    // From many threads at once it never grows past its limit.
    std::vector<std::thread> walkers;
    for (int thread = 0; thread < 4; ++thread)
        walkers.emplace_back([&memo, thread] {
            for (int index = 0; index < 1000; ++index)
                memo.insert(std::to_string(thread) + "-" + std::to_string(index));
        });
    for (auto& walker : walkers)
        walker.join();
    EXPECT_LE(memo.size(), 512u);
    EXPECT_GE(memo.size(), 1u);
}

} // namespace
} // namespace vidav::testing

namespace vidav::testing {
namespace {

TEST(CodexProcesses, TellsCodexHostExecutablesAndTheirOuterBundle) {
    struct Case {
        const char* path;
        bool isHost;
        std::optional<std::string> outerBundle;
    };
    const std::vector<Case> cases{
        {"/Applications/Codex.app/Contents/Resources/codex", true, "/applications/codex.app"},
        {"/Applications/Codex.app/Contents/Resources/codex-cli/bin/codex", true, "/applications/codex.app"},
        // Nested bundles: the outer one, not the inner.
        {"/Applications/Codex.app/Contents/Resources/codex-cli/Inner.app/Contents/MacOS/codex", true,
         "/applications/codex.app"},
        {"/APPLICATIONS/CODEX.APP/CONTENTS/RESOURCES/CODEX-CLI/INNER.APP/CONTENTS/MACOS/CODEX", true,
         "/applications/codex.app"},
        {"/usr/local/bin/codex", true, std::nullopt},
        {"/home/u/.codex/packages/app-server-daemon/bin/runner", true, std::nullopt},
        {"/Applications/Codex.app/Contents/Resources/codex2", false, std::nullopt},
        // Only the three layouts name the app's own executable.
        {"/Applications/Codex.app/Contents/Resources/codex/extra/codex", true, std::nullopt},
        {"/Applications/Codex.app/Contents/Resources/codex-cli/Inner/Contents/MacOS/codex", true,
         std::nullopt},
        {"/usr/local/bin/codex2", false, std::nullopt},
        {"/Applications/Codex.app/Contents/MacOS/ChatGPT", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(CodexProcesses::isCodexHostExecutablePath(each.path), each.isHost) << each.path;
        EXPECT_EQ(CodexHookProvenance::appOuterBundle(each.path), each.outerBundle) << each.path;
    }
}

TEST(CodexProcesses, TheApplicationsOwnAppServerChildrenNeverCountByDefault) {
    const auto table = fakeTable(
        {{10, {"/home/jo/.codex/packages/standalone/releases/1/bin/codex", {}}},
         {11, {"/usr/bin/node /x/@openai/codex/bin/codex.js", {"node", "/x/@openai/codex/bin/codex.js"}}}});
    EXPECT_EQ(CodexProcesses::findCodexPids(table, {}), (std::vector<std::int32_t>{10, 11}))
        << "Node is the program even with its script after it";
    CodexAppServerChildren::add(10);
    EXPECT_EQ(CodexProcesses::findCodexPids(table, {}), (std::vector<std::int32_t>{11}));
    CodexAppServerChildren::remove(10);
    EXPECT_EQ(CodexProcesses::findCodexPids(table, {}), (std::vector<std::int32_t>{10, 11}));
}

TEST(ProcessTableReader, AScanReadsEachProcessOnceAndSeesItsOwnReading) {
    auto reads = std::make_shared<std::map<std::string, int>>();
    auto lock = std::make_shared<std::mutex>();
    const auto count = [reads, lock](const std::string& what) {
        const std::lock_guard guard(*lock);
        ++(*reads)[what];
    };
    const ProcessTableReader counted{
        [count] {
            count("pids");
            return std::vector<std::int32_t>{1, 2};
        },
        [count](std::int32_t pid) -> std::optional<std::string> {
            count("path " + std::to_string(pid));
            if (pid == 2)
                return std::nullopt;
            return "/bin/p";
        },
        [count](std::int32_t pid) -> std::optional<std::vector<std::string>> {
            count("arguments " + std::to_string(pid));
            return std::vector<std::string>{"p"};
        },
    };
    const ProcessTableReader once = counted.readingEachProcessOnce();
    std::vector<std::thread> finders;
    for (int finder = 0; finder < 4; ++finder)
        finders.emplace_back([once] {
            for (int round = 0; round < 50; ++round) {
                EXPECT_EQ(once.allPids(), (std::vector<std::int32_t>{1, 2}));
                EXPECT_EQ(once.executablePath(1), "/bin/p");
                EXPECT_EQ(once.executablePath(2), std::nullopt);
                EXPECT_TRUE(once.arguments(1));
            }
        });
    for (auto& finder : finders)
        finder.join();
    // Threads that asked at the same moment may each have read; the table is read a handful of times, not
    // 200.
    for (const auto& [what, times] : *reads)
        EXPECT_LE(times, 4) << what;
    EXPECT_EQ(reads->count("arguments 2"), 0u);

    // Bound to a thread, the reader is the one every look-up sees there; elsewhere the system's.
    EXPECT_NE(ProcessTable::reader().allPids(), (std::vector<std::int32_t>{1, 2}));
    {
        const ProcessTable::BoundReader bound(once);
        EXPECT_EQ(ProcessTable::reader().allPids(), (std::vector<std::int32_t>{1, 2}));
        {
            const ProcessTable::BoundReader inner(fakeTable({{5, {"/x", {}}}}));
            EXPECT_EQ(ProcessTable::reader().allPids(), (std::vector<std::int32_t>{5}));
        }
        EXPECT_EQ(ProcessTable::reader().allPids(), (std::vector<std::int32_t>{1, 2}));
        std::thread([] {
            EXPECT_NE(ProcessTable::reader().allPids(), (std::vector<std::int32_t>{1, 2}));
        }).join();
    }
    EXPECT_NE(ProcessTable::reader().allPids(), (std::vector<std::int32_t>{1, 2}));
}

} // namespace
} // namespace vidav::testing
