// The walk from herdr clients to the desktop application around them, and the raise: as tables, over a fake
// workspace and clock, and over a real X server with openbox and real xterms.
#include "Vidav/Jump/HostResolution.h"

#include "DesktopWindows.h"
#include "FakeWorkspace.h"
#include "TestSupport.h"
#include "Vidav/Platform/X11Workspace.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace vidav {
namespace {

using HostResolution::ProcessEntry;
using testing::activeWindow;
using testing::FakeWorkspace;
using testing::ManualRaiseClock;
using testing::windowOfPid;

TEST(HostResolutionTests, HerdrClientsComeOldestFirstWithoutTheDetachedDaemon) {
    const std::vector<ProcessEntry> snapshot = {
        {40, 30, "/opt/bin/herdr", 200.0},
        {41, 31, "/usr/bin/herdr", 100.0},
        {39, 32, "herdr", 200.0},        // the command name where the path was unreadable; ties by pid
        {50, 1, "/usr/bin/herdr", 50.0}, // the server, detached under init
        {60, 30, "/usr/bin/herdr-helper", 10.0},
        {61, 30, "/usr/bin/herdr/zsh", 10.0},
        {62, 30, "/usr/bin/nvim", 10.0},
    };
    EXPECT_EQ(HostResolution::herdrClientPIDs(snapshot, true), (std::vector<std::int32_t>{41, 39, 40}));
    EXPECT_EQ(HostResolution::herdrClientPIDs(snapshot, false), (std::vector<std::int32_t>{50, 41, 39, 40}));
    EXPECT_TRUE(HostResolution::herdrClientPIDs({}, true).empty());
}

TEST(HostResolutionTests, TheAgentIsWalkedTooOnlyWhenTheServerIsNotDetached) {
    const std::vector<std::int32_t> clients = {41, 39};
    const struct {
        std::optional<std::int32_t> agent;
        bool detached;
        std::vector<std::int32_t> candidates;
    } cases[] = {
        {77, false, {41, 39, 77}}, {77, true, {41, 39}},  {std::nullopt, false, {41, 39}},
        {1, false, {41, 39}},      {39, false, {41, 39}}, {0, false, {41, 39}},
    };
    for (const auto& example : cases)
        EXPECT_EQ(HostResolution::hostWalkCandidates(clients, example.agent, example.detached),
                  example.candidates)
            << example.agent.value_or(-1) << " " << example.detached;
    EXPECT_EQ(HostResolution::hostWalkCandidates({}, 77, false), (std::vector<std::int32_t>{77}));
}

/// A parent look-up over a table.
std::function<std::optional<std::int32_t>(std::int32_t)>
parentsFrom(std::map<std::int32_t, std::int32_t> table) {
    return [table = std::move(table)](std::int32_t pid) -> std::optional<std::int32_t> {
        const auto found = table.find(pid);
        if (found == table.end())
            return std::nullopt;
        return found->second;
    };
}

/// A chain 1000 → 1001 → … of `steps` parent steps ending at the terminal 500.
std::map<std::int32_t, std::int32_t> chainOfSteps(int steps) {
    std::map<std::int32_t, std::int32_t> parents;
    for (int step = 0; step < steps - 1; ++step)
        parents[1000 + step] = 1000 + step + 1;
    parents[1000 + steps - 1] = 500;
    parents[500] = 1;
    return parents;
}

TEST(HostResolutionTests, OneWindowOwnerAboveEveryCandidateIsTheHost) {
    const RunningApplication xterm{
        .pid = 100, .bundleIdentifier = "XTerm", .localizedName = "XTerm", .regular = true};
    const RunningApplication kitty{
        .pid = 200, .bundleIdentifier = "kitty", .localizedName = "kitty", .regular = true};
    const RunningApplication terminal{.pid = 500, .bundleIdentifier = "XTerm", .regular = true};
    const struct {
        std::string_view name;
        std::vector<std::int32_t> candidates;
        std::map<std::int32_t, std::int32_t> parents;
        std::optional<std::int32_t> host;
    } cases[] = {
        {"two clients in one terminal", {11, 12}, {{11, 10}, {10, 100}, {12, 100}, {100, 1}}, 100},
        {"two clients in two terminals", {11, 21}, {{11, 100}, {21, 200}, {100, 1}, {200, 1}}, std::nullopt},
        {"a candidate that is itself the window owner", {100}, {}, 100},
        {"no window owner above", {11}, {{11, 10}, {10, 1}}, std::nullopt},
        {"a cycle ends the walk", {11}, {{11, 12}, {12, 11}}, std::nullopt},
        {"a cycle for one, a host for the other", {11, 21}, {{11, 12}, {12, 11}, {21, 200}}, 200},
        {"a parent below 2 ends the walk", {11}, {{11, 0}, {0, 100}}, std::nullopt},
        {"the parent look-up fails", {11}, {}, std::nullopt},
        {"32 parent steps reach the host", {1000}, chainOfSteps(32), 500},
        {"33 do not", {1000}, chainOfSteps(33), std::nullopt},
        {"no candidates", {}, {}, std::nullopt},
    };
    for (const auto& example : cases) {
        const auto host = HostResolution::guiApplication(example.candidates, {xterm, kitty, terminal},
                                                         parentsFrom(example.parents));
        EXPECT_EQ(host ? std::optional<std::int32_t>(host->pid) : std::nullopt, example.host) << example.name;
    }
}

/// A settings store of the test's own for "AppleSpacesSwitchOnActivate", restored when the test ends.
class ScopedDefaults {
public:
    ScopedDefaults() : store_(std::make_shared<InMemorySettingsBackend>()) {
        SettingsStore::setDefaultsOverride(store_);
    }
    ~ScopedDefaults() { SettingsStore::setDefaultsOverride(nullptr); }
    InMemorySettingsBackend& store() { return *store_; }

private:
    std::shared_ptr<InMemorySettingsBackend> store_;
};

/// The terminal 100 runs a shell 200 that runs the herdr client 300.
std::vector<ProcessEntry> herdrInTerminal() {
    return {{100, 1, "/usr/bin/xterm", 1.0}, {200, 100, "/bin/bash", 2.0}, {300, 200, "/opt/herdr", 3.0}};
}

struct FakeRaise {
    FakeWorkspace workspace;
    ManualRaiseClock time;

    FakeRaise() {
        workspace.applications = {
            {.pid = 100, .bundleIdentifier = "XTerm", .localizedName = "XTerm", .regular = true},
            {.pid = 900, .bundleIdentifier = "kitty", .localizedName = "kitty", .regular = true}};
        workspace.front = 900;
    }
    JumpOutcome raise() {
        return HostResolution::raiseHerdrHost(workspace, true, std::nullopt, {herdrInTerminal, time.clock()});
    }
};

TEST(HostResolutionTests, AHostThatNeverComesForwardIsABlockedDesktopSwitch) {
    ScopedDefaults defaults;
    FakeRaise raise;
    EXPECT_EQ(raise.raise(), JumpOutcome::failed(JumpFailure::spaceSwitchBlocked(true)));
    // Asked at once, and once more after half a second; given up after one second.
    EXPECT_EQ(raise.workspace.activated, (std::vector<std::int32_t>{100, 100}));
    EXPECT_EQ(raise.time.paused, std::chrono::seconds(1));

    const struct {
        JSONValue stored;
        bool enabled;
    } settings[] = {
        {JSONValue(false), false}, {JSONValue(0), false}, {JSONValue(1), true}, {JSONValue("no"), true}};
    for (const auto& setting : settings) {
        defaults.store().setValue("AppleSpacesSwitchOnActivate", setting.stored);
        FakeRaise again;
        EXPECT_EQ(again.raise(), JumpOutcome::failed(JumpFailure::spaceSwitchBlocked(setting.enabled)))
            << setting.stored.dump();
    }
}

TEST(HostResolutionTests, AHostInFrontWithItsWindowOnAnotherDesktopIsABlockedDesktopSwitch) {
    ScopedDefaults defaults;
    FakeRaise raise;
    raise.workspace.onActivate = [&](std::int32_t pid) { raise.workspace.front = pid; };
    raise.workspace.windowList = {{100, true, false}, {900, true, true}};
    EXPECT_EQ(raise.raise(), JumpOutcome::failed(JumpFailure::spaceSwitchBlocked(true)));
    EXPECT_EQ(raise.time.paused, std::chrono::seconds(1));
}

TEST(HostResolutionTests, AHostInFrontIsRaisedWithAWindowOnScreenOrNoNormalWindow) {
    ScopedDefaults defaults;
    const struct {
        std::string_view name;
        std::vector<WorkspaceWindow> windows;
    } cases[] = {
        {"a window on screen", {{100, true, false}, {100, true, true}}},
        {"no normal window", {{100, false, false}, {900, true, true}}},
        {"no window at all", {{900, true, true}}},
    };
    for (const auto& example : cases) {
        FakeRaise raise;
        raise.workspace.onActivate = [&](std::int32_t pid) { raise.workspace.front = pid; };
        raise.workspace.windowList = example.windows;
        EXPECT_EQ(raise.raise(), JumpOutcome::succeeded("herdr")) << example.name;
        EXPECT_EQ(raise.workspace.activated, std::vector<std::int32_t>{100}) << example.name;
    }
}

TEST(HostResolutionTests, AHostThatComesForwardAfterTheSecondAskOrLateOnScreenIsRaised) {
    ScopedDefaults defaults;
    FakeRaise raise;
    raise.workspace.applications[0].hidden = true;
    raise.workspace.windowList = {{100, true, false}};
    raise.workspace.onActivate = [&](std::int32_t pid) {
        if (raise.workspace.activated.size() == 2)
            raise.workspace.front = pid;
    };
    // The window shows a while after the application came forward, before the second is out.
    raise.time.afterPause = [&](std::chrono::steady_clock::duration since) {
        if (since >= std::chrono::milliseconds(800))
            raise.workspace.windowList = {{100, true, true}};
    };
    EXPECT_EQ(raise.raise(), JumpOutcome::succeeded("herdr"));
    EXPECT_EQ(raise.workspace.unhidden, std::vector<std::int32_t>{100});
    EXPECT_LT(raise.time.paused, std::chrono::seconds(1));
}

TEST(HostResolutionTests, NoSingleHostIsNoForegroundClient) {
    ScopedDefaults defaults;
    FakeWorkspace workspace;
    workspace.applications = {{.pid = 100, .regular = true}, {.pid = 101, .regular = true}};
    ManualRaiseClock time;
    const auto raiseOver = [&](std::vector<ProcessEntry> snapshot, std::optional<std::int32_t> agent,
                               bool detached) {
        return HostResolution::raiseHerdrHost(workspace, detached, agent,
                                              {[snapshot] { return snapshot; }, time.clock()});
    };
    const auto none = JumpOutcome::failed(JumpFailure::noForegroundClient());
    EXPECT_EQ(raiseOver({}, std::nullopt, true), none);
    // Clients in two terminals.
    EXPECT_EQ(raiseOver({{300, 100, "/h/herdr", 1}, {301, 101, "/h/herdr", 2}}, std::nullopt, true), none);
    // A window owner that is not a regular application does not count.
    workspace.applications = {{.pid = 100, .regular = false}};
    EXPECT_EQ(raiseOver({{300, 100, "/h/herdr", 1}}, std::nullopt, true), none);
    EXPECT_TRUE(workspace.activated.empty());
    // Not detached and no client: the agent's own terminal is raised.
    workspace.applications = {{.pid = 100, .regular = true}};
    workspace.onActivate = [&](std::int32_t pid) { workspace.front = pid; };
    EXPECT_EQ(raiseOver({{400, 100, "/usr/bin/claude", 1}}, 400, false), JumpOutcome::succeeded("herdr"));
}

/// A stand-in herdr client: sleep, copied under herdr's name so the process table names it so.
std::string herdrStandIn(const testing::TemporaryDirectory& folder) {
    const auto path = folder.path() / "herdr";
    std::filesystem::copy_file("/bin/sleep", path);
    return path.string();
}

TEST(HostResolutionTests, RaisesTheMinimisedTerminalOfTheHerdrClientOverARealDesktop) {
    ScopedDefaults defaults;
    testing::TemporaryDirectory folder;
    const std::string herdr = herdrStandIn(folder);
    testing::XvfbDisplay desktop({.windowManager = true});
    const pid_t withHerdr = desktop.startClient({"xterm", "-geometry", "80x24+40+60", "-e", herdr, "600"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const pid_t other = desktop.startClient({"xterm", "-geometry", "60x10+500+300"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    const auto herdrWindow = windowOfPid(desktop, withHerdr);
    const auto otherWindow = windowOfPid(desktop, other);
    ASSERT_TRUE(herdrWindow && otherWindow);
    ASSERT_TRUE(desktop.run("xdotool windowminimize --sync " + std::to_string(*herdrWindow)));
    ASSERT_TRUE(desktop.run("xdotool windowactivate --sync " + std::to_string(*otherWindow)));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == otherWindow; }));
    // The stand-in runs under the first xterm.
    ASSERT_TRUE(desktop.awaitDesktop(
        [&] { return !HostResolution::herdrClientPIDs(HostResolution::processSnapshot(), true).empty(); }));

    // The command-name snapshot keeps it too, and only processes so named.
    const auto named = HostResolution::processSnapshot("herd");
    EXPECT_TRUE(
        std::ranges::any_of(named, [&](const ProcessEntry& entry) { return entry.executablePath == herdr; }));
    EXPECT_TRUE(
        std::ranges::none_of(named, [&](const ProcessEntry& entry) { return entry.pid == withHerdr; }));

    const auto workspace = X11Workspace::connect(desktop.name().c_str());
    ASSERT_TRUE(workspace);
    EXPECT_EQ(HostResolution::raiseHerdrHost(*workspace, true, std::nullopt),
              JumpOutcome::succeeded("herdr"));
    EXPECT_EQ(activeWindow(desktop), herdrWindow);
    const auto state = desktop.run("xprop -id " + std::to_string(*herdrWindow) + " _NET_WM_STATE");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->find("_NET_WM_STATE_HIDDEN"), std::string::npos) << *state;
}

TEST(HostResolutionTests, HerdrClientsInTwoTerminalsOverARealDesktopAreNoForegroundClient) {
    ScopedDefaults defaults;
    testing::TemporaryDirectory folder;
    const std::string herdr = herdrStandIn(folder);
    testing::XvfbDisplay desktop({.windowManager = true});
    const pid_t first = desktop.startClient({"xterm", "-e", herdr, "600"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const pid_t second = desktop.startClient({"xterm", "-e", herdr, "600"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    ASSERT_TRUE(desktop.awaitDesktop([&] {
        const auto snapshot = HostResolution::processSnapshot();
        int under = 0;
        for (const ProcessEntry& entry : snapshot)
            if (entry.executablePath == herdr && (entry.parentPID == first || entry.parentPID == second))
                ++under;
        return under == 2;
    }));
    const auto workspace = X11Workspace::connect(desktop.name().c_str());
    ASSERT_TRUE(workspace);
    const auto before = activeWindow(desktop);
    EXPECT_EQ(HostResolution::raiseHerdrHost(*workspace, true, std::nullopt),
              JumpOutcome::failed(JumpFailure::noForegroundClient()));
    EXPECT_EQ(activeWindow(desktop), before);
}

} // namespace
} // namespace vidav
