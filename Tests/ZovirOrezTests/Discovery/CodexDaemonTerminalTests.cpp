// Finding the terminal Codex of a thread the app-server daemon runs, over process tables built from what
// /proc shows of Codex 0.177.3 from npm in tmux: the Node launcher and the native program under it share a
// pane; the daemon and its helper have no terminal.
#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

struct Process {
    std::vector<std::string> arguments;
    std::string executable;
    std::string cwd;
    std::string terminal; ///< empty: none
};

constexpr const char* vendor =
    "/usr/lib/node_modules/@openai/codex/node_modules/@openai/codex-linux-x64/vendor/"
    "x86_64-unknown-linux-musl/bin/codex";
constexpr const char* daemon =
    "/home/jo/.codex/packages/app-server-daemon/releases/0.177.3-x86_64-unknown-linux-musl/bin/codex";
constexpr const char* thread = "01a2be18-fd43-7942-9281-41e5b9f0179a";

/// npm's launcher and its native program in one pane, `arguments` after "codex".
std::map<std::int32_t, Process> npmCodex(std::int32_t firstPid, const std::string& cwd,
                                         const std::string& tty, std::vector<std::string> arguments = {}) {
    std::vector<std::string> launcher{"node", "/usr/bin/codex"};
    std::vector<std::string> native{vendor};
    launcher.insert(launcher.end(), arguments.begin(), arguments.end());
    native.insert(native.end(), arguments.begin(), arguments.end());
    return {{firstPid, {launcher, "/usr/bin/node /usr/bin/codex", cwd, tty}},
            {firstPid + 1, {native, vendor, cwd, tty}}};
}

struct Table {
    std::map<std::int32_t, Process> processes;

    void add(const std::map<std::int32_t, Process>& more) { processes.insert(more.begin(), more.end()); }

    std::optional<std::int32_t> find(const std::string& threadId, const std::string& cwd) const {
        const auto copy = processes;
        const ProcessTableReader reader{
            [copy] {
                std::vector<std::int32_t> pids;
                for (const auto& entry : copy)
                    pids.push_back(entry.first);
                return pids;
            },
            [copy](std::int32_t pid) -> std::optional<std::string> { return copy.at(pid).executable; },
            [copy](std::int32_t pid) -> std::optional<std::vector<std::string>> {
                return copy.at(pid).arguments;
            }};
        const CodexDaemonTerminal::ProcessFacts facts{
            [copy](std::int32_t pid) -> std::optional<std::string> { return copy.at(pid).cwd; },
            [copy](std::int32_t pid) -> std::optional<std::string> {
                const std::string& tty = copy.at(pid).terminal;
                return tty.empty() ? std::nullopt : std::optional(tty);
            }};
        return CodexDaemonTerminal::findThreadTerminalProcess(reader, threadId, cwd, facts);
    }
};

TEST(CodexDaemonTerminal, TheTerminalCodexOfTheThreadsFolderOrTheOneResumingIt) {
    Table table;
    table.add(npmCodex(100, "/work/a", "/dev/pts/3"));
    table.processes[200] = {
        {daemon, "app-server", "--listen", "unix://", "--managed-daemon"}, daemon, "/work/a", ""};
    table.processes[201] = {{daemon, "app-server", "daemon", "pid-update-loop"}, daemon, "/work/a", ""};
    table.processes[300] = {
        {"node", "/usr/bin/codex", "exec", "hi"}, "/usr/bin/node /usr/bin/codex", "/work/b", "/dev/pts/5"};
    EXPECT_EQ(table.find(thread, "/work/a"), 100) << "npm's launcher and its program share the pane";
    EXPECT_EQ(table.find(thread, "/work/b"), std::nullopt) << "a one-shot exec shows no thread of the daemon";
    EXPECT_EQ(table.find(thread, "/work/c"), std::nullopt);
    EXPECT_EQ(table.find("", "/work/a"), std::nullopt);

    // A second Codex in the same folder: the two cannot be told apart, so neither is taken …
    table.add(npmCodex(400, "/work/a", "/dev/pts/7"));
    EXPECT_EQ(table.find(thread, "/work/a"), std::nullopt);
    // … unless one resumed the thread by its id, in either letter case; one resuming another thread is
    // no candidate for this one.
    table.add(npmCodex(500, "/elsewhere", "/dev/pts/9", {"resume", "01A2BE18-FD43-7942-9281-41E5B9F0179A"}));
    EXPECT_EQ(table.find(thread, "/work/a"), 500);
    EXPECT_EQ(table.find("11111111-2222-3333-4444-555555555555", "/elsewhere"), std::nullopt);

    // The standalone release, alone in its folder.
    Table standalone;
    const std::string release = "/home/jo/.codex/packages/standalone/releases/0.177.3/bin/codex";
    standalone.processes[10] = {{release, "--model", "gpt-5"}, release, "/work/s", "/dev/pts/1"};
    standalone.processes[11] = {{release}, release, "/work/s", ""};
    EXPECT_EQ(standalone.find(thread, "/work/s"), 10) << "a Codex without a terminal shows nothing";
}

} // namespace
} // namespace vidav::testing
