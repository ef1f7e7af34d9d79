#include "ZovirOrez/Discovery/ProcessLookup.h"
#include "ZovirOrez/Platform/ProcessTable.h"

#include "ChosenProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace vidav::testing {
namespace {

struct LookupProcess {
    std::optional<std::string> executable;
    std::vector<std::string> arguments;
};

/// A table of made-up processes that counts every read.
struct CountingLookupTable {
    std::map<std::int32_t, LookupProcess> processes;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);

    ProcessTableReader reader() const {
        return {
            [processes = processes, reads = reads] {
                ++*reads;
                std::vector<std::int32_t> pids;
                for (const auto& entry : processes)
                    pids.push_back(entry.first);
                return pids;
            },
            [processes = processes, reads = reads](std::int32_t pid) -> std::optional<std::string> {
                ++*reads;
                const auto found = processes.find(pid);
                return found == processes.end() ? std::nullopt : found->second.executable;
            },
            [processes = processes,
             reads = reads](std::int32_t pid) -> std::optional<std::vector<std::string>> {
                ++*reads;
                const auto found = processes.find(pid);
                if (found == processes.end())
                    return std::nullopt;
                return found->second.arguments;
            },
        };
    }
};

TEST(ProcessLookup, FindsEachSourcesProcessesByPathThenArgumentsInLowerCase) {
    const std::string home = testHome().string();
    CountingLookupTable table{{
        {1, {"/Applications/Cursor.app/Contents/MacOS/Cursor", {}}},
        {2,
         {"/usr/bin/node /usr/lib/node_modules/@google/gemini-cli/bundle/gemini.js",
          {"node", "/usr/lib/node_modules/@google/GEMINI-CLI/bundle/gemini.js"}}},
        {3, {std::nullopt, {"node", "/x/gemini-cli/bundle/gemini.js"}}},
        {4, {home + "/.local/share/claude/versions/2.1.0", {"claude"}}},
        {5, {home + "/.local/share/Claude/versions/2.1.0", {"claude"}}},
        {6, {"/opt" + home + "/.local/share/claude/versions/2.1.0", {"claude"}}},
        {7, {"/home/u/.local/share/cursor-agent/versions/1/cursor-agent", {}}},
        {8, {"/home/u/.qoder/bin/qodercli/qodercli", {}}},
        {9, {"/usr/bin/python3", {"python3", "-m", "kimi_cli"}}},
        {10, {"/tmp/peers-cache/node_modules/@anthropic-ai/claude-code/bin/claude.exe", {"claude"}}},
        {11, {"/usr/lib/claude.exe", {"claude"}}},
        {12, {home + "/.local/share/claude/versions/latest", {"claude"}}},
    }};
    const ProcessTable::BoundReader bound(table.reader());
    EXPECT_EQ(ProcessLookup::findPids("cursor"), (ProcessLookup::Pids{1, 7}));
    EXPECT_EQ(ProcessLookup::findPids("cursor-cli"), (ProcessLookup::Pids{7}));
    EXPECT_EQ(ProcessLookup::findPids("gemini"), (ProcessLookup::Pids{2}))
        << "an unreadable path never matches";
    // Claude Code's native builds wherever they are kept (npm's package binary, the installer's version
    // files), compared case-sensitively; a bare claude.exe or a non-version file in the store is not one.
    EXPECT_EQ(ProcessLookup::findPids("claude"), (ProcessLookup::Pids{4, 6, 10}));
    EXPECT_EQ(ProcessLookup::findPids("qoder"), (ProcessLookup::Pids{8}));
    EXPECT_EQ(ProcessLookup::findPids("kimi"), (ProcessLookup::Pids{9}));
    EXPECT_EQ(ProcessLookup::findPids("kimi", ProcessLookup::Pids{9, 1, 42}), (ProcessLookup::Pids{9}));
    EXPECT_EQ(ProcessLookup::findPids("kimi", ProcessLookup::Pids{}), (ProcessLookup::Pids{}));

    const int before = *table.reads;
    for (const char* source : {"cline", "Cursor", "unknown", ""})
        EXPECT_TRUE(ProcessLookup::findPids(source).empty()) << source;
    EXPECT_TRUE(ProcessLookup::findPidsMatching({}, {}).empty());
    EXPECT_FALSE(ProcessLookup::findPidForCwd("/", std::nullopt));
    EXPECT_FALSE(ProcessLookup::findPidForCwd("/", "no-such-agent"));
    EXPECT_EQ(*table.reads, before) << "nothing to look for reads nothing";
}

TEST(ProcessLookup, TellsTheAgentsDesktopAppProcesses) {
    CountingLookupTable table{{
        {1, {"/Applications/Trae.app/Contents/MacOS/Trae", {}}},
        {2, {"/Applications/TraeCN.app/Contents/MacOS/Trae", {}}},
        {3, {"/Applications/Codex.app/Contents/Resources/codex", {}}},
        {4, {std::nullopt, {}}},
    }};
    const ProcessTable::BoundReader bound(table.reader());
    EXPECT_TRUE(ProcessLookup::isNativeAppProcess(1, "traecn"));
    EXPECT_TRUE(ProcessLookup::isNativeAppProcess(2, "traecn"));
    EXPECT_TRUE(ProcessLookup::isNativeAppProcess(1, "trae"));
    EXPECT_FALSE(ProcessLookup::isNativeAppProcess(2, "trae"));
    EXPECT_TRUE(ProcessLookup::isNativeAppProcess(3, "codex"));
    EXPECT_FALSE(ProcessLookup::isNativeAppProcess(3, "gemini"));
    EXPECT_FALSE(ProcessLookup::isNativeAppProcess(4, "codex"));
}

TEST(ProcessLookup, UnambiguousPidsAreThoseAloneInTheirFolder) {
    EXPECT_EQ(ProcessLookup::unambiguousDiscoveryPids({{1, "/a"}, {2, "/a"}, {3, "/b"}}),
              (std::set<std::int32_t>{3}));
    EXPECT_TRUE(ProcessLookup::unambiguousDiscoveryPids({}).empty());
}

TEST(ProcessLookup, ReadsTheFolderParentAndChildrenOfRealProcesses) {
    const auto root = testHome() / "lookup";
    const auto agent = root / "bin" / "droid-agent";
    ChosenProcess::placeShell(agent);
    std::filesystem::create_directories(root / "work" / "a");
    std::filesystem::create_directories(root / "work" / "b");
    std::filesystem::create_directories(root / "gone");

    // Two processes in one folder and one elsewhere; the table lists them in a chosen order.
    ChosenProcess first(agent, {"agent", "-c", ChosenProcess::waitingScript()}, root / "work" / "a", {});
    ChosenProcess second(agent, {"agent", "-c", ChosenProcess::waitingScript()}, root / "work" / "a", {});
    ChosenProcess third(agent, {"agent", "-c", ChosenProcess::waitingScript()}, root / "work" / "b", {});
    ChosenProcess removed(agent, {"agent", "-c", ChosenProcess::waitingScript()}, root / "gone", {});
    std::filesystem::remove(root / "gone");

    EXPECT_EQ(ProcessLookup::getCwd(first.pid()), (root / "work" / "a").string());
    EXPECT_FALSE(ProcessLookup::getCwd(removed.pid())) << "a removed folder is no folder";
    EXPECT_FALSE(ProcessLookup::getCwd(0));

    const ProcessTableReader system = ProcessTableReader::system();
    const ProcessTable::BoundReader bound({
        [&] {
            return std::vector<std::int32_t>{third.pid(), second.pid(), first.pid()};
        },
        [](std::int32_t) { return std::optional<std::string>("/home/u/.local/bin/droid"); },
        system.arguments,
    });
    EXPECT_EQ(ProcessLookup::findPidForCwd((root / "work" / "a").string(), "droid"), second.pid())
        << "the first in table order";
    EXPECT_EQ(ProcessLookup::findPidForCwd((root / "work" / "a").string(), " Droid "), second.pid());
    EXPECT_FALSE(ProcessLookup::findPidForCwd((root / "work" / "a/").string(), "droid")) << "exact folders";
    EXPECT_FALSE(ProcessLookup::findPidForCwd((root / "work" / "a").string(), "gemini"));

    EXPECT_EQ(ProcessLookup::parentPid(first.pid()), ::getpid());
    const auto children = ProcessLookup::childPids(::getpid());
    for (const pid_t child : {first.pid(), second.pid(), third.pid()})
        EXPECT_NE(std::ranges::find(children, child), children.end());
    EXPECT_TRUE(ProcessLookup::childPids(first.pid()).empty());
    EXPECT_FALSE(ProcessLookup::parentPid(0));
    EXPECT_FALSE(ProcessLookup::parentPid(-4));
    EXPECT_TRUE(ProcessLookup::childPids(0).empty());

    const pid_t ended = third.pid();
    third.end();
    EXPECT_FALSE(ProcessLookup::parentPid(ended));
}

} // namespace
} // namespace vidav::testing
