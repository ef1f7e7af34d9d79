// The routes on this desktop: real tmux on a private server, zellij and WezTerm as logging stand-ins that
// print recorded lists, and real xterms under openbox for the raises.
#include "Vidav/Jump/DesktopTerminalRoutes.h"

#include "BlankCard.h"
#include "DesktopWindows.h"
#include "FakeWorkspace.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "PrivateTmux.h"
#include "ScriptedHerdrServer.h"
#include "TerminalTools.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Vidav/Jump/HostResolution.h"
#include "Vidav/Jump/SocketHerdrJumpStrategy.h"
#include "Vidav/Platform/X11Workspace.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace vidav {
namespace {

using testing::activeWindow;
using testing::blankCard;
using testing::FakeWorkspace;
using testing::KittyDesktop;
using testing::LoggingTool;
using testing::PrivateTmux;
using testing::TemporaryDirectory;
using testing::windowOfPid;

const DesktopTerminalRoutes::Worker inline_ = [](std::function<void()> block) { block(); };

TEST(DesktopTerminalRoutesTests, TmuxReachesTheCardsPrivateServerOnlyThroughItsTmuxValue) {
    PrivateTmux tmux;
    const std::string target = tmux.shown("#{pane_id}", {"-t", "work:1.1"});
    ASSERT_FALSE(target.empty());
    FakeWorkspace workspace;
    DesktopTerminalRoutes routes(workspace, ToolSearch{}, inline_, "/nonexistent");
    std::vector<JumpFailure> failures;
    const DeferredFailure heard = [&](JumpFailure failure) { failures.push_back(std::move(failure)); };

    // Blank: the default server is asked, which is not the card's and does not run.
    routes.activateTmux(target, " \n", heard);
    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-t", "work"}), "0.0");
    routes.activateTmux(target, std::nullopt, heard);
    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-t", "work"}), "0.0");
    EXPECT_EQ(failures, (std::vector<JumpFailure>(2, JumpFailure::multiplexerUnreachable("tmux"))));

    failures.clear();
    routes.activateTmux(target, " " + tmux.tmuxValue() + "\n", heard);
    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-t", "work"}), "1.1");
    EXPECT_TRUE(failures.empty());

    // The card's server runs but has no such pane any more.
    routes.activateTmux("%99", tmux.tmuxValue(), heard);
    EXPECT_EQ(failures, std::vector<JumpFailure>{JumpFailure::paneNotFound("%99")});

    EXPECT_EQ(tmuxProcessEnv(" /s,1,0 "), (Environment{{"TMUX", "/s,1,0"}}));
    EXPECT_EQ(tmuxProcessEnv("\t"), std::nullopt);
}

TEST(DesktopTerminalRoutesTests, ZellijGoesToTheTabOfTheListedPane) {
    const std::string listing =
        R"({"tab-a":[{"id":3,"tab_position":2,"is_plugin":true}],"tab-b":[{"id":7,"tab_position":0}]})";
    {
        LoggingTool zellij("zellij", listing);
        FakeWorkspace workspace;
        DesktopTerminalRoutes routes(workspace, zellij.search(), inline_, "/nonexistent");
        routes.activateZellij("terminal_7", std::nullopt, std::nullopt);
        EXPECT_EQ(zellij.calls(),
                  (std::vector<std::string>{"action list-panes --json --tab", "action go-to-tab 1"}));
    }
    {
        LoggingTool zellij("zellij", R"([{"id":"7","tab_position":1},{"id":7,"tab_position":4}])");
        FakeWorkspace workspace;
        DesktopTerminalRoutes routes(workspace, zellij.search(), inline_, "/nonexistent");
        routes.activateZellij("7", "work", std::nullopt);
        EXPECT_EQ(zellij.calls(), (std::vector<std::string>{"--session work action list-panes --json --tab",
                                                            "--session work action go-to-tab 5"}));
        routes.activateZellij("plugin_2", "work", std::nullopt);
        EXPECT_EQ(zellij.calls().size(), 2u);
    }
    for (const auto& [text, number] :
         std::vector<std::pair<std::string, std::optional<long long>>>{{"3", 3},
                                                                       {"+3", 3},
                                                                       {"-3", -3},
                                                                       {"terminal_3", 3},
                                                                       {"plugin_2", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"3x", std::nullopt},
                                                                       {"terminal_", std::nullopt}})
        EXPECT_EQ(parseZellijPaneId(text), number) << text;
}

TEST(DesktopTerminalRoutesTests, ZellijRaisesThePreferredParentOnlyWhenItIsAKnownRunningOne) {
    FakeWorkspace workspace;
    workspace.applications = {{.pid = 1, .bundleIdentifier = "XTerm"},
                              {.pid = 2, .bundleIdentifier = "org.wezfurlong.wezterm"},
                              {.pid = 3, .bundleIdentifier = "kitty"}};
    DesktopTerminalRoutes routes(workspace, ToolSearch{.standardFolders = {}}, inline_, "/nonexistent");
    EXPECT_EQ(routes.resolveZellijParentBundleId("kitty"), "kitty");
    EXPECT_EQ(routes.resolveZellijParentBundleId("XTerm"), "org.wezfurlong.wezterm");
    EXPECT_EQ(routes.resolveZellijParentBundleId("com.mitchellh.ghostty"), "org.wezfurlong.wezterm");
    workspace.applications = {{.pid = 1, .bundleIdentifier = "XTerm"}};
    EXPECT_EQ(routes.resolveZellijParentBundleId(std::nullopt), std::nullopt);
    // No parent to raise: the pane switch still runs.
    LoggingTool zellij("zellij", R"([{"id":1,"tab_position":0}])");
    DesktopTerminalRoutes withTool(workspace, zellij.search(), inline_, "/nonexistent");
    withTool.activateZellij("1", std::nullopt, "XTerm");
    EXPECT_TRUE(workspace.activated.empty());
    EXPECT_EQ(zellij.calls().back(), "action go-to-tab 1");
}

TEST(DesktopTerminalRoutesTests, WeztermActivatesThePaneDirectlyOrFindsItByDeviceThenFolder) {
    const std::string listing = R"([
        {"pane_id":1,"tab_id":10,"tty_name":"/dev/tty","cwd":"file://box/p/app2"},
        {"pane_id":2,"tab_id":20,"tty_name":"/dev/pts/9","cwd":"file://box/p/app"},
        {"pane_id":3,"tab_id":30,"tty_name":"/dev/pts/5","cwd":"file:///p/other"}])";
    const TerminalRoutes::WeztermFamily family{"WezTerm", "wezterm", {}};
    FakeWorkspace workspace;
    {
        LoggingTool wezterm("wezterm", listing);
        DesktopTerminalRoutes routes(workspace, wezterm.search(), inline_, "/nonexistent");
        routes.activateWeztermFamily(family, "/dev/pts/5", "/p/app", "4", std::nullopt);
        EXPECT_EQ(wezterm.calls(), std::vector<std::string>{"cli activate-pane --pane-id 4"});
    }
    {
        LoggingTool wezterm("wezterm", listing);
        DesktopTerminalRoutes routes(workspace, wezterm.search(), inline_, "/nonexistent");
        routes.activateWeztermFamily(family, "/dev/pts/5", "/p/app", "pane-4", std::nullopt);
        EXPECT_EQ(wezterm.calls(),
                  (std::vector<std::string>{"cli list --format json", "cli activate-pane --pane-id 3"}));
    }
    {
        // "/dev/tty" names no pane; the folder is compared after WezTerm's host part.
        LoggingTool wezterm("wezterm", listing, 1);
        DesktopTerminalRoutes routes(workspace, wezterm.search(), inline_, "/nonexistent");
        routes.activateWeztermFamily(family, "/dev/tty", "/p/app", "4", std::nullopt);
        EXPECT_EQ(wezterm.calls(),
                  (std::vector<std::string>{"cli activate-pane --pane-id 4", "cli list --format json",
                                            "cli activate-pane --pane-id 2"}));
    }
    {
        LoggingTool wezterm("wezterm", R"([{"tab_id":30,"tty_name":"/dev/pts/5"}])");
        DesktopTerminalRoutes routes(workspace, wezterm.search(), inline_, "/nonexistent");
        routes.activateWeztermFamily(family, "/dev/pts/5", std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(wezterm.calls(),
                  (std::vector<std::string>{"cli list --format json", "cli activate-tab --tab-id 30"}));
    }
}

TEST(DesktopTerminalRoutesTests, FindsToolsInTheStandardFoldersThenTheRoutesOwnThenTheLaterOnes) {
    TemporaryDirectory a, b, c;
    for (const auto* folder : {&a, &b, &c}) {
        testing::writeFile(folder->path() / "tool", "#!/bin/sh\n");
        std::filesystem::permissions(folder->path() / "tool", std::filesystem::perms::owner_all);
    }
    testing::writeFile(a.path() / "plain", "");
    const ToolSearch search{.standardFolders = {a.path().string()}, .laterFolders = {c.path().string()}};
    EXPECT_EQ(search.findBinary("tool", {(b.path() / "tool").string()}), (a.path() / "tool").string());
    const ToolSearch later{.standardFolders = {}, .laterFolders = {c.path().string()}};
    EXPECT_EQ(later.findBinary("tool", {(b.path() / "tool").string()}), (b.path() / "tool").string());
    EXPECT_EQ(later.findBinary("tool"), (c.path() / "tool").string());
    EXPECT_EQ(search.findBinary("plain"), std::nullopt);
    EXPECT_EQ(search.findBinary("missing"), std::nullopt);
}

TEST(DesktopTerminalRoutesTests, ADeviceNoWindowShowsFailsTheTtyWindowRouteWithoutRaisingAnyTerminal) {
    FakeWorkspace workspace;
    workspace.applications = {
        {.pid = 9, .bundleIdentifier = "XTerm", .localizedName = "Terminal", .regular = true}};
    DesktopTerminalRoutes routes(workspace, ToolSearch{.standardFolders = {}}, inline_, "/nonexistent");
    for (const std::optional<std::string>& tty :
         {std::optional<std::string>(), std::optional<std::string>("/dev/pts/999999"),
          std::optional<std::string>("/dev/null"), std::optional<std::string>("/etc/hostname")}) {
        EXPECT_EQ(routes.activateTerminalApp(tty, "/p/app"),
                  JumpOutcome::failed(JumpFailure::noForegroundClient()))
            << tty.value_or("-");
        EXPECT_TRUE(workspace.activated.empty()) << tty.value_or("-");
    }
}

/// The tty of the one client attached to the private server.
std::string attachedClientTty(const PrivateTmux& tmux) {
    return trimmed(tmux.run({"list-clients", "-F", "#{client_tty}"}).value_or(""));
}

/// A jump through the real routes over the desktop's workspace. herdr is found only through the card's own
/// environment: neither this process's nor the conventional places count.
JumpOutcome jumpOn(const testing::XvfbDisplay& desktop, const SessionSnapshot& card,
                   DeferredFailure onDeferredFailure = {}) {
    const auto workspace = X11Workspace::connect(desktop.name().c_str());
    if (!workspace)
        return JumpOutcome::notApplicable();
    DesktopTerminalRoutes routes(*workspace, ToolSearch{}, inline_, "/nonexistent");
    SocketHerdrJumpStrategy herdr(
        {.ambient = [] { return Environment{}; }, .home = [] { return std::string("/nonexistent"); }});
    return TerminalActivator::activate(card, "card", {}, std::nullopt, std::move(onDeferredFailure), routes,
                                       herdr, RouteChoiceDesktop::system(*workspace));
}

TEST(DesktopTerminalRoutesTests, AJumpToATmuxPaneSelectsItAndRaisesTheMinimisedTerminalOfItsClient) {
    PrivateTmux tmux;
    TemporaryDirectory projects;
    const auto odd = projects.path() / "My \"odd\" project";
    std::filesystem::create_directories(odd);
    ASSERT_TRUE(tmux.run({"new-window", "-d", "-t", "work:2", "-c", odd.string()}));
    ASSERT_TRUE(tmux.run({"split-window", "-d", "-t", "work:2", "-c", odd.string()}));
    testing::XvfbDisplay desktop({.windowManager = true});
    const pid_t attached = desktop.startClient({"xterm", "-geometry", "80x24+40+60", "-e", "/usr/bin/tmux",
                                                "-S", tmux.socket(), "attach", "-t", "work"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const pid_t other = desktop.startClient({"xterm", "-geometry", "60x10+500+300"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return !attachedClientTty(tmux).empty(); }));
    const auto attachedWindow = windowOfPid(desktop, attached);
    const auto otherWindow = windowOfPid(desktop, other);
    ASSERT_TRUE(attachedWindow && otherWindow);
    ASSERT_TRUE(desktop.run("xdotool windowminimize --sync " + std::to_string(*attachedWindow)));
    ASSERT_TRUE(desktop.run("xdotool windowactivate --sync " + std::to_string(*otherWindow)));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == otherWindow; }));

    const std::string client = attachedClientTty(tmux);
    SessionSnapshot card = blankCard();
    card.cwd = odd.string();
    card.tmuxPane = tmux.shown("#{pane_id}", {"-t", "work:2.1"});
    ASSERT_EQ(tmux.shown("#{pane_current_path}", {"-t", *card.tmuxPane}), odd.string());
    card.tmuxEnv = tmux.tmuxValue();
    card.tmuxClientTty = client;
    card.capturedEnvironment = {{"TMUX", *card.tmuxEnv}, {"TMUX_PANE", *card.tmuxPane}};
    std::vector<JumpFailure> failures;
    const DeferredFailure heard = [&](JumpFailure failure) { failures.push_back(std::move(failure)); };
    EXPECT_EQ(jumpOn(desktop, card, heard), JumpOutcome::succeeded("tmux+tty-window"));

    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-c", client}), "2.1");
    EXPECT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == attachedWindow; }));
    EXPECT_TRUE(failures.empty());

    // A window name where the pane id belongs would select that window: it is not sent, the outcome does
    // not name tmux, and the banner hears that no pane is known.
    card.tmuxPane = "work:0";
    EXPECT_EQ(jumpOn(desktop, card, heard), JumpOutcome::succeeded("tty-window"));
    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-c", client}), "2.1");
    EXPECT_EQ(failures, std::vector<JumpFailure>{JumpFailure::paneNotFound("")});
}

/// Codex 0.177.3 from npm in tmux panes, as a user starts it: its threads run in the background daemon the
/// first one starts, whose environment is that of the first terminal only. Each process of Codex's own is
/// ended here.
class RealCodexInPane {
public:
    /// Codex started in `pane`, in the work folder.
    RealCodexInPane(const PrivateTmux& tmux, const std::string& pane, std::string& failure)
        : RealCodexInPane(tmux, failure) {
        if (failure.empty() && !start(pane, work()))
            failure = "tmux did not start Codex";
    }
    /// Codex's home and the model, no Codex started yet.
    RealCodexInPane(const PrivateTmux& tmux, std::string& failure) : tmux_(tmux) {
        const auto peer =
            testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
        if (!peer)
            return;
        codex_ = *peer / "node_modules/.bin/codex";
        const int port = testing::freeLoopbackPort();
        if (port <= 0) {
            failure = "no free loopback port";
            return;
        }
        model_.emplace(
            std::vector<std::string>{
                "/usr/bin/python3",
                (std::filesystem::path(testing::paths::ownFixtures) / "peers/mock_openai.py").string(),
                std::to_string(port)},
            std::vector<std::string>{}, folder_.path() / "model.log");
        std::filesystem::create_directories(codexHome());
        std::filesystem::create_directories(work());
        testing::writeFile(codexHome() / "config.toml",
                           "model = \"gpt-5-mock\"\nmodel_provider = \"mock\"\n\n[model_providers.mock]\n"
                           "name = \"mock\"\nbase_url = \"http://127.0.0.1:" +
                               std::to_string(port) +
                               "/v1\"\nwire_api = \"responses\"\nenv_key = \"MOCK_API_KEY\"\n\n[projects.\"" +
                               work().string() + "\"]\ntrust_level = \"trusted\"\n");
    }
    /// Starts Codex in `pane` from the folder `from` with `arguments` (quoted for the shell).
    bool start(const std::string& pane, const std::filesystem::path& from,
               const std::string& arguments = "") {
        const std::string command = "env CODEX_HOME='" + codexHome().string() + "' MOCK_API_KEY=dummy '" +
                                    codex_.string() + "' " + arguments;
        return tmux_.run({"respawn-pane", "-k", "-t", pane, "-c", from.string(), command}).has_value();
    }
    ~RealCodexInPane() {
        // The daemon outlives the terminal that started it: it and its helper run from Codex's home.
        const ProcessTableReader table = ProcessTableReader::system();
        for (const std::int32_t pid : table.allPids())
            if (const auto path = table.executablePath(pid); path && path->starts_with(codexHome().string()))
                ::kill(pid, SIGTERM);
    }

    std::filesystem::path codexHome() const { return folder_.path() / "codex-home"; }
    std::filesystem::path work() const { return folder_.path() / "work"; }
    std::filesystem::path root() const { return folder_.path(); }

    /// The thread the terminal started last opened, once Codex holds its writer lock (the daemon takes it).
    std::optional<std::string> awaitThread(const testing::XvfbDisplay& desktop) {
        std::optional<std::string> thread;
        const auto locks = codexHome() / "thread-writer-locks";
        (void)desktop.awaitDesktop(
            [&] {
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(locks, error))
                    if (const std::string name = entry.path().filename().string();
                        name.ends_with(".lock") && !name.starts_with(".") &&
                        !threads_.contains(name.substr(0, name.size() - 5)))
                        thread = name.substr(0, name.size() - 5);
                return thread.has_value();
            },
            std::chrono::seconds(40));
        if (thread)
            threads_.insert(*thread);
        return thread;
    }

private:
    const PrivateTmux& tmux_;
    std::filesystem::path codex_;
    std::set<std::string> threads_;
    TemporaryDirectory folder_{"vidav-codex-pane"};
    std::optional<testing::PeerProcess> model_;
};

TEST(DesktopTerminalRoutesTests, AThreadOfCodexsDaemonJumpsToThePaneOfItsTerminalCodex) {
    PrivateTmux tmux;
    std::string failure;
    RealCodexInPane codex(tmux, "work:1.1", failure);
    if (!failure.empty())
        GTEST_SKIP() << "the real Codex cannot run here: " << failure;
    testing::XvfbDisplay desktop({.windowManager = true});
    const pid_t attached = desktop.startClient({"xterm", "-geometry", "80x24+40+60", "-e", "/usr/bin/tmux",
                                                "-S", tmux.socket(), "attach", "-t", "work"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const pid_t other = desktop.startClient({"xterm", "-geometry", "60x10+500+300"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return !attachedClientTty(tmux).empty(); }));
    const auto attachedWindow = windowOfPid(desktop, attached);
    const auto otherWindow = windowOfPid(desktop, other);
    ASSERT_TRUE(attachedWindow && otherWindow);
    const auto thread = codex.awaitThread(desktop);
    ASSERT_TRUE(thread) << "Codex opened no thread";
    const std::string client = attachedClientTty(tmux);
    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-c", client}), "0.0");

    // The card as the daemon's hooks leave it: hosted by the daemon, its terminal forgotten.
    SessionSnapshot card = blankCard();
    card.source = "codex";
    card.codexDaemonHosted = true;
    card.cwd = codex.work().string();
    card.providerSessionId = *thread;
    // The user is in another window: the jump brings forward the terminal that shows the pane, too.
    ASSERT_TRUE(desktop.run("xdotool windowactivate --sync " + std::to_string(*otherWindow)));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == otherWindow; }));
    const JumpOutcome outcome = jumpOn(desktop, card);
    EXPECT_EQ(outcome, JumpOutcome::succeeded("tmux+tty-window")) << describe(outcome);
    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-c", client}), "1.1");
    EXPECT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == attachedWindow; }));

    // A thread whose terminal nothing tells: said to be unknown, not to have lost its pane.
    card.cwd = (codex.work() / "elsewhere").string();
    const JumpOutcome unknown = jumpOn(desktop, card);
    EXPECT_EQ(unknown, JumpOutcome::failed(JumpFailure::terminalNotKnown()));
    EXPECT_NE(unknown.userMessage().value_or("").find("is not known"), std::string::npos);
}

/// A thread id as Codex makes them (a version 7 UUID) for a thread created at `created`.
std::string codexThreadIdAt(std::chrono::system_clock::time_point created) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(created.time_since_epoch()).count();
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-7000-8000-000000000000",
                  static_cast<unsigned long long>(milliseconds >> 16),
                  static_cast<unsigned long long>(milliseconds & 0xffff));
    return text;
}

TEST(DesktopTerminalRoutesTests, ThreadsOfCodexsDaemonStartedWithCdOrBesideAnotherJumpToTheirOwnPanes) {
    PrivateTmux tmux;
    std::string failure;
    RealCodexInPane codex(tmux, failure);
    if (!failure.empty())
        GTEST_SKIP() << "the real Codex cannot run here: " << failure;
    testing::XvfbDisplay desktop({.windowManager = true});
    (void)desktop.startClient({"xterm", "-geometry", "80x24+40+60", "-e", "/usr/bin/tmux", "-S",
                               tmux.socket(), "attach", "-t", "work"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return !attachedClientTty(tmux).empty(); }));
    const std::string client = attachedClientTty(tmux);

    // The first is sent to the work folder from the folder above it, as "codex -C work" run there.
    ASSERT_TRUE(codex.start("work:1.1", codex.root(), "-C work"));
    const auto sentThere = codex.awaitThread(desktop);
    ASSERT_TRUE(sentThere) << "Codex opened no thread";
    // The second starts in the work folder itself, clearly after the first thread began: start times read
    // up to two seconds early.
    const auto firstBegan = CodexDaemonTerminal::threadCreationTime(*sentThere);
    ASSERT_TRUE(firstBegan);
    ASSERT_TRUE(desktop.awaitDesktop(
        [&] { return std::chrono::system_clock::now() > *firstBegan + std::chrono::seconds(4); }));
    ASSERT_TRUE(codex.start("work:0.1", codex.work()));
    const auto besideIt = codex.awaitThread(desktop);
    ASSERT_TRUE(besideIt) << "the second Codex opened no thread";

    SessionSnapshot card = blankCard();
    card.source = "codex";
    card.codexDaemonHosted = true;
    card.cwd = codex.work().string();
    for (const auto& [thread, pane] :
         std::vector<std::pair<std::string, std::string>>{{*sentThere, "1.1"}, {*besideIt, "0.1"}}) {
        card.providerSessionId = thread;
        const JumpOutcome outcome = jumpOn(desktop, card);
        EXPECT_EQ(outcome, JumpOutcome::succeeded("tmux+tty-window")) << thread << ": " << describe(outcome);
        EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-c", client}), pane) << thread;
    }

    // A thread of the folder that neither started (one begun long before both): not a guess, but said so.
    card.providerSessionId = codexThreadIdAt(std::chrono::system_clock::now() - std::chrono::minutes(10));
    const JumpOutcome alike = jumpOn(desktop, card);
    EXPECT_EQ(alike, JumpOutcome::failed(JumpFailure::codexTerminalsAlike())) << describe(alike);
    EXPECT_NE(alike.userMessage().value_or("").find("Several Codex terminals"), std::string::npos);
    EXPECT_EQ(tmux.shown("#{window_index}.#{pane_index}", {"-c", client}), "0.1");
}

TEST(DesktopTerminalRoutesTests, AHostClientJumpRaisesTheTerminalWhoseShellStartedTheAgent) {
    TemporaryDirectory folder;
    const auto helper = folder.path() / "agent-helper";
    std::filesystem::copy_file("/bin/sleep", helper);
    testing::XvfbDisplay desktop({.windowManager = true});
    std::vector<pid_t> terminals;
    for (int index = 0; index < 3; ++index) {
        const std::string shell = index == 1 ? helper.string() + " 600; exit" : "exec sleep 600";
        terminals.push_back(
            desktop.startClient({"xterm", "-geometry", "40x10+" + std::to_string(40 + 300 * index) + "+60",
                                 "-e", "/bin/sh", "-c", shell}));
        ASSERT_TRUE(desktop.awaitManagedWindows(terminals.size()));
    }
    std::optional<std::int32_t> agent;
    ASSERT_TRUE(desktop.awaitDesktop([&] {
        for (const auto& entry : HostResolution::processSnapshot())
            if (entry.executablePath == helper.string())
                agent = entry.pid;
        return agent.has_value();
    }));
    const auto second = windowOfPid(desktop, terminals[1]);
    const auto third = windowOfPid(desktop, terminals[2]);
    ASSERT_TRUE(second && third);
    ASSERT_TRUE(desktop.run("xdotool windowactivate --sync " + std::to_string(*third)));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == third; }));

    SessionSnapshot card = blankCard();
    card.cwd = "/p/app";
    card.cliPid = *agent;
    // One jump, whose workspace connection closes as soon as it returns: the activation request must have
    // reached the window manager by then.
    EXPECT_EQ(jumpOn(desktop, card), JumpOutcome::succeeded("host-client"));
    EXPECT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == second; }));
}

TEST(DesktopTerminalRoutesTests, AHerdrJumpFocusesThePaneAndRaisesTheTerminalShowingHerdrsClient) {
    TemporaryDirectory folder;
    const auto client = folder.path() / "herdr";
    std::filesystem::copy_file("/bin/sleep", client);
    testing::ScriptedHerdrServer herdr;
    herdr.agents = JSONValue::parse(R"([
        {"pane_id":"p1","agent_session":{"kind":"id","value":"other"},"agent":"claude"},
        {"pane_id":"p2","agent_session":{"kind":"id","value":"card"},"agent":"claude"}])");
    testing::XvfbDisplay desktop({.windowManager = true});
    const pid_t shown =
        desktop.startClient({"xterm", "-geometry", "60x10+40+60", "-e", client.string(), "600"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const pid_t other = desktop.startClient({"xterm", "-geometry", "60x10+500+300"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    const auto shownWindow = windowOfPid(desktop, shown);
    const auto otherWindow = windowOfPid(desktop, other);
    ASSERT_TRUE(shownWindow && otherWindow);
    ASSERT_TRUE(desktop.run("xdotool windowactivate --sync " + std::to_string(*otherWindow)));
    ASSERT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == otherWindow; }));
    ASSERT_TRUE(desktop.awaitDesktop([&] {
        return std::ranges::any_of(HostResolution::processSnapshot(),
                                   [&](const HostResolution::ProcessEntry& entry) {
                                       return entry.executablePath == client.string();
                                   });
    }));

    SessionSnapshot card = blankCard();
    card.cwd = "/p/app";
    card.capturedEnvironment = {
        {"HERDR_ENV", "1"}, {"HERDR_PANE_ID", "p2"}, {"HERDR_SOCKET_PATH", herdr.path()}};
    EXPECT_EQ(jumpOn(desktop, card), JumpOutcome::succeeded("herdr"));
    EXPECT_EQ(herdr.focusedPanes(), std::vector<std::string>{"p2"});
    EXPECT_TRUE(desktop.awaitDesktop([&] { return activeWindow(desktop) == shownWindow; }));
}

JumpOutcome jumpThroughKitty(const KittyDesktop& kitty, SessionSnapshot card) {
    card.termBundleId = "kitty";
    card.capturedEnvironment = {{"KITTY_LISTEN_ON", kitty.address()}, {"TERM_PROGRAM", "kitty"}};
    return jumpOn(kitty.desktop, card);
}

TEST(DesktopTerminalRoutesTests, KittyFocusesTheCardsWindowThroughTheAddressItListensOnAndOnlyByAnId) {
    KittyDesktop kitty;
    const std::string first = kitty.activeWindow();
    ASSERT_FALSE(first.empty());
    const std::string second = kitty.launchTab((kitty.folder.path() / "p/app").string(), "other");
    ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return kitty.activeWindow() == second; }));

    SessionSnapshot card = blankCard();
    card.kittyWindowId = first;
    // The folder would name the second tab: with a window id only the window is matched.
    card.cwd = (kitty.folder.path() / "p/app").string();
    EXPECT_EQ(jumpThroughKitty(kitty, card), JumpOutcome::succeeded("kitty"));
    EXPECT_EQ(kitty.activeWindow(), first);

    // kitty itself reads "<id> or id:<id>" as two windows and focuses one of them; from the card's
    // payload such a value, or any id that is not plain digits, is never sent, and the jump says no window
    // is known instead of passing for kitty's success.
    const std::string third = kitty.launchTab(kitty.folder.path().string(), "third");
    ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return kitty.activeWindow() == third; }));
    ASSERT_TRUE(kitty.remote({"focus-window", "--match", "id:" + first + " or id:" + second}));
    ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return kitty.activeWindow() != third; }));
    ASSERT_TRUE(kitty.remote({"focus-window", "--match", "id:" + third}));
    ASSERT_EQ(kitty.activeWindow(), third);
    for (const std::string& crafted : {first + " or id:" + second, "(" + first + ")", " " + first}) {
        card.kittyWindowId = crafted;
        EXPECT_EQ(jumpThroughKitty(kitty, card), JumpOutcome::failed(JumpFailure::paneNotFound("")))
            << crafted;
        EXPECT_EQ(kitty.activeWindow(), third) << crafted;
    }
}

TEST(DesktopTerminalRoutesTests, KittyMatchesTheWholeFolderAndFallsBackToTheTitle) {
    KittyDesktop kitty;
    const std::string longer = kitty.launchTab((kitty.folder.path() / "p/app2").string(), "longer");
    // Tabs whose titles hold the agent's name inside a longer word or later on come first: the title is
    // matched at its start and as a whole word.
    ASSERT_FALSE(kitty.launchTab(kitty.folder.path().string(), "claudette").empty());
    ASSERT_FALSE(kitty.launchTab(kitty.folder.path().string(), "notes on claude").empty());
    const std::string titled = kitty.launchTab(kitty.folder.path().string(), "claude (work)");
    const std::string last = kitty.launchTab(kitty.folder.path().string(), "last");
    ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return kitty.activeWindow() == last; }));

    // "/p/app" is no tab's folder, though it begins "/p/app2": the title is matched instead.
    SessionSnapshot card = blankCard();
    card.cwd = (kitty.folder.path() / "p/app").string();
    EXPECT_EQ(jumpThroughKitty(kitty, card), JumpOutcome::succeeded("kitty"));
    EXPECT_EQ(kitty.activeWindow(), titled);

    card.cwd = (kitty.folder.path() / "p/app2").string();
    EXPECT_EQ(jumpThroughKitty(kitty, card), JumpOutcome::succeeded("kitty"));
    EXPECT_EQ(kitty.activeWindow(), longer);
}

TEST(DesktopTerminalRoutesTests, KittyFocusesTheTabOfFoldersWithBlanksQuotesAndPatternCharacters) {
    KittyDesktop kitty;
    std::vector<std::pair<std::filesystem::path, std::string>> tabs;
    for (const char* name :
         {"My Project", "My Project2", "My \"odd\" project", "a.b (1)+[x]", "back\\slash"}) {
        const auto folder = kitty.folder.path() / name;
        std::filesystem::create_directories(folder);
        tabs.emplace_back(folder, kitty.launchTab(folder.string(), "shell"));
        ASSERT_FALSE(tabs.back().second.empty()) << name;
    }
    ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return kitty.activeWindow() == tabs.back().second; }));
    // Another terminal in front before each jump: kitty has to come forward as well as change its tab.
    const pid_t xterm = kitty.desktop.startClient({"xterm", "-geometry", "60x10+500+300"});
    ASSERT_TRUE(kitty.desktop.awaitManagedWindows(2));
    const auto xtermWindow = windowOfPid(kitty.desktop, xterm);
    const auto kittyWindow = windowOfPid(kitty.desktop, kitty.kitty);
    ASSERT_TRUE(xtermWindow && kittyWindow);
    // Every folder but the last in turn, so that each jump has to move the focus.
    for (std::size_t index = 0; index + 1 < tabs.size(); ++index) {
        ASSERT_TRUE(kitty.desktop.run("xdotool windowactivate --sync " + std::to_string(*xtermWindow)));
        ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return activeWindow(kitty.desktop) == xtermWindow; }));
        SessionSnapshot card = blankCard();
        card.cwd = tabs[index].first.string();
        EXPECT_EQ(jumpThroughKitty(kitty, card), JumpOutcome::succeeded("kitty")) << *card.cwd;
        EXPECT_EQ(kitty.activeWindow(), tabs[index].second) << *card.cwd;
        EXPECT_TRUE(kitty.desktop.awaitDesktop([&] { return activeWindow(kitty.desktop) == kittyWindow; }))
            << *card.cwd;
    }
    SessionSnapshot card = blankCard();
    card.cwd = tabs.back().first.string();
    EXPECT_EQ(jumpThroughKitty(kitty, card), JumpOutcome::succeeded("kitty"));
    EXPECT_EQ(kitty.activeWindow(), tabs.back().second);
}

TEST(DesktopTerminalRoutesTests, WithKittyRunningAJumpToAnXtermSessionRaisesTheXterm) {
    KittyDesktop kitty;
    const auto folder = kitty.folder.path() / "My \"odd\" project";
    std::filesystem::create_directories(folder);
    const auto ttyFile = kitty.folder.path() / "tty";
    const pid_t xterm = kitty.desktop.startClient({"xterm", "-geometry", "60x10+500+300", "-e", "/bin/sh",
                                                   "-c", "cd \"$1\" && tty > \"$2\" && exec sleep 600", "sh",
                                                   folder.string(), ttyFile.string()});
    ASSERT_TRUE(kitty.desktop.awaitManagedWindows(2));
    ASSERT_TRUE(kitty.desktop.awaitDesktop(
        [&] { return std::filesystem::exists(ttyFile) && !testing::readFile(ttyFile).empty(); }));
    const auto xtermWindow = windowOfPid(kitty.desktop, xterm);
    const auto kittyWindow = windowOfPid(kitty.desktop, kitty.kitty);
    ASSERT_TRUE(xtermWindow && kittyWindow);
    ASSERT_TRUE(kitty.desktop.run("xdotool windowactivate --sync " + std::to_string(*kittyWindow)));
    ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return activeWindow(kitty.desktop) == kittyWindow; }));

    // A card with its terminal device and no terminal variables at all.
    SessionSnapshot card = blankCard();
    card.cwd = folder.string();
    card.ttyPath = trimmed(testing::readFile(ttyFile));
    EXPECT_EQ(jumpOn(kitty.desktop, card), JumpOutcome::succeeded("tty-window"));
    EXPECT_TRUE(kitty.desktop.awaitDesktop([&] { return activeWindow(kitty.desktop) == xtermWindow; }));

    // kitty's own session is kitty's, found by the device its window shows.
    const auto shell = kitty.ls().value()[0]["tabs"][0]["windows"][0].value("pid", 0);
    const auto kittyTty = ProcessRunner::ttyForPid(shell);
    ASSERT_TRUE(kittyTty);
    card.ttyPath = *kittyTty;
    EXPECT_EQ(jumpOn(kitty.desktop, card), JumpOutcome::succeeded("kitty"));
    EXPECT_TRUE(kitty.desktop.awaitDesktop([&] { return activeWindow(kitty.desktop) == kittyWindow; }));
}

} // namespace
} // namespace vidav
