// Finding the terminal Codex of a thread the app-server daemon runs, over process tables built from what
// /proc shows of Codex 0.177.3 from npm in tmux: the Node launcher and the native program under it share a
// pane and start in the same second; the daemon and its helper have no terminal. The thread id is a version
// 7 UUID, as Codex writes them, naming when the thread was created.
#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"

#include <gtest/gtest.h>

#include <chrono>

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
    std::optional<TimePoint> started;
};

constexpr const char* vendor =
    "/usr/lib/node_modules/@openai/codex/node_modules/@openai/codex-linux-x64/vendor/"
    "x86_64-unknown-linux-musl/bin/codex";
constexpr const char* daemon =
    "/home/jo/.codex/packages/app-server-daemon/releases/0.177.3-x86_64-unknown-linux-musl/bin/codex";
constexpr const char* thread = "01a2be18-fd43-7942-9281-41e5b9f0179a";

/// When `thread` was created, and a moment `seconds` from it, in the whole seconds /proc gives.
TimePoint threadCreated() {
    return *CodexDaemonTerminal::threadCreationTime(thread);
}
TimePoint around(int seconds) {
    return std::chrono::floor<std::chrono::seconds>(threadCreated() + std::chrono::seconds(seconds));
}

/// npm's launcher and its native program in one pane, `arguments` after "codex".
std::map<std::int32_t, Process> npmCodex(std::int32_t firstPid, const std::string& cwd,
                                         const std::string& tty, std::vector<std::string> arguments = {},
                                         std::optional<TimePoint> started = {}) {
    std::vector<std::string> launcher{"node", "/usr/bin/codex"};
    std::vector<std::string> native{vendor};
    launcher.insert(launcher.end(), arguments.begin(), arguments.end());
    native.insert(native.end(), arguments.begin(), arguments.end());
    return {{firstPid, {launcher, "/usr/bin/node /usr/bin/codex", cwd, tty, started}},
            {firstPid + 1, {native, vendor, cwd, tty, started}}};
}

struct Table {
    std::map<std::int32_t, Process> processes;

    void add(const std::map<std::int32_t, Process>& more) { processes.insert(more.begin(), more.end()); }

    CodexDaemonTerminal::Finding search(const std::string& threadId, const std::string& cwd) const {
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
            },
            [copy](std::int32_t pid) { return copy.at(pid).started; }};
        return CodexDaemonTerminal::findThreadTerminalProcess(reader, threadId, cwd, facts);
    }
    std::optional<std::int32_t> find(const std::string& threadId, const std::string& cwd) const {
        return search(threadId, cwd).pid;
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

    // A second Codex in the same folder, neither started near the thread: the two cannot be told apart, so
    // neither is taken, and the search says so …
    table.add(npmCodex(400, "/work/a", "/dev/pts/7"));
    EXPECT_EQ(table.search(thread, "/work/a"), (CodexDaemonTerminal::Finding{std::nullopt, true}));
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

TEST(CodexDaemonTerminal, AFolderGivenWithCdIsTheFolderTheCodexWorksIn) {
    // Each Codex runs from /home/jo; the thread's folder is /work/a.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"-C", "/work/a"}, true},        {{"--cd", "/work/a/"}, true},
        {{"--cd=/work/b/../a"}, true},    {{"-C/work/a"}, true},
        {{"-C=/work/a"}, true},           {{"-C", "../../work/a"}, true},
        {{"-m", "-C", "/work/a"}, false}, {{"-C", "/work/b"}, false},
        {{"--", "-C", "/work/a"}, false}, {{"-C"}, false},
    };
    for (const auto& [arguments, found] : cases) {
        Table table;
        table.add(npmCodex(100, "/home/jo", "/dev/pts/3", arguments));
        EXPECT_EQ(table.find(thread, "/work/a").has_value(), found) << ::testing::PrintToString(arguments);
    }
    // A Codex in the folder itself that was sent elsewhere shows no thread of it.
    Table sentAway;
    sentAway.add(npmCodex(100, "/work/a", "/dev/pts/3", {"-C", "/work/b"}));
    EXPECT_EQ(sentAway.find(thread, "/work/a"), std::nullopt);
    EXPECT_EQ(sentAway.find(thread, "/work/b"), 100);
}

TEST(CodexDaemonTerminal, OfTwoInOneFolderTheOneThatStartedAsTheThreadBeganShowsIt) {
    struct Case {
        std::string name;
        int first; ///< seconds from the thread's creation to each Codex's start
        int second;
        CodexDaemonTerminal::Finding expected;
    };
    const std::vector<Case> cases = {
        {"the second started just before the thread", -40, -1, {200, false}},
        {"the first started just before, the second after", -1, 5, {100, false}},
        {"a start read in the second after the thread's could still be its", -30, 1, {std::nullopt, true}},
        {"two seconds after is after", -30, 2, {100, false}},
        {"both in the same second", -1, -1, {std::nullopt, true}},
        {"both long before: a thread begun later", -300, -120, {std::nullopt, true}},
        {"both after: a thread from elsewhere", 10, 20, {std::nullopt, true}},
    };
    for (const Case& each : cases) {
        Table table;
        table.add(npmCodex(100, "/work/a", "/dev/pts/3", {}, around(each.first)));
        table.add(npmCodex(200, "/home/jo", "/dev/pts/4", {"-C", "/work/a"}, around(each.second)));
        EXPECT_EQ(table.search(thread, "/work/a"), each.expected) << each.name;
    }
    // A start time that cannot be read, and a thread id that names no moment, tell nothing.
    Table unread;
    unread.add(npmCodex(100, "/work/a", "/dev/pts/3", {}, around(-1)));
    unread.add(npmCodex(200, "/work/a", "/dev/pts/4"));
    EXPECT_EQ(unread.find(thread, "/work/a"), 100);
    Table table;
    table.add(npmCodex(100, "/work/a", "/dev/pts/3", {}, around(-40)));
    table.add(npmCodex(200, "/work/a", "/dev/pts/4", {}, around(-1)));
    EXPECT_EQ(table.search("0199a5c2-7b1e-4c40-9d3a-1f2e3d4c5b6a", "/work/a"),
              (CodexDaemonTerminal::Finding{std::nullopt, true}));
    // Two resuming one thread are told apart the same way: neither started near its creation.
    table.add(npmCodex(300, "/x", "/dev/pts/5", {"resume", thread}, around(500)));
    table.add(npmCodex(400, "/y", "/dev/pts/6", {"resume", thread}, around(600)));
    EXPECT_EQ(table.search(thread, "/work/a"), (CodexDaemonTerminal::Finding{std::nullopt, true}));
}

TEST(CodexDaemonTerminal, AThreadIdNamesTheMomentOfItsCreation) {
    // Read off a real rollout's name: "rollout-2026-12-31T00-09-30-01a2c96e-2c79-78e2-ab9d-b31082cf4c81".
    const auto created = CodexDaemonTerminal::threadCreationTime("01a2c96e-2c79-78e2-ab9d-b31082cf4c81");
    ASSERT_TRUE(created);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(created->time_since_epoch()).count(),
              1'798'675'770'489);
    EXPECT_EQ(CodexDaemonTerminal::threadCreationTime("01A2C96E-2C79-78E2-AB9D-B31082CF4C81"), created);
    for (const char* other : {"", "01a2c96e-2c79-48e2-ab9d-b31082cf4c81", "01a2c96e2c7978e2ab9db31082cf4c81",
                              "01a2c96e-2c79-78e2-ab9d-b31082cf4c8g"})
        EXPECT_EQ(CodexDaemonTerminal::threadCreationTime(other), std::nullopt) << other;
}

TEST(CodexDaemonTerminal, AThreadIdPastTheClocksLastMomentNamesNoneAndTellsNoTerminalApart) {
    using std::chrono::milliseconds;
    // The clock counts nanoseconds in 64 bits: its last whole millisecond falls in April 2262.
    const struct {
        const char* id;
        std::optional<std::int64_t> millisecondsSinceEpoch;
    } cases[] = {
        {"08637bd0-5af6-7000-8000-000000000000", 9'223'372'036'854},
        {"08637bd0-5af7-7000-8000-000000000000", std::nullopt},
        {"ffffffff-ffff-7fff-bfff-ffffffffffff", std::nullopt},
        {"00000000-0000-7000-8000-000000000000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto created = CodexDaemonTerminal::threadCreationTime(c.id);
        ASSERT_EQ(created.has_value(), c.millisecondsSinceEpoch.has_value());
        if (created) {
            EXPECT_EQ(std::chrono::duration_cast<milliseconds>(created->time_since_epoch()).count(),
                      *c.millisecondsSinceEpoch);
        }
        // Two terminals in the folder are told apart only by the thread's time.
        Table table;
        table.add(npmCodex(100, "/work/a", "/dev/pts/3", {}, around(-40)));
        table.add(npmCodex(200, "/work/a", "/dev/pts/4", {}, around(-1)));
        EXPECT_EQ(table.search(c.id, "/work/a"), (CodexDaemonTerminal::Finding{std::nullopt, true}));
    }
}

} // namespace
} // namespace vidav::testing
