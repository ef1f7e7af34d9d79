// The choice of route over a fake desktop: which route each card takes, with what, and what the choice reads
// before it decides.
#include "Vidav/Jump/TerminalRouteChoice.h"

#include "BlankCard.h"
#include "FakeWorkspace.h"
#include "ScriptedHerdrServer.h"
#include "Vidav/Jump/SocketHerdrJumpStrategy.h"
#include "ZovirOrez/Discovery/CodexAppWitness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::blankCard;
using testing::FakeWorkspace;

std::string text(const std::optional<std::string>& value) {
    return value.value_or("-");
}

class RecordingRoutes final : public TerminalRoutes {
public:
    std::vector<std::string> calls;
    JumpOutcome terminalAppOutcome = JumpOutcome::succeeded("terminal.app");
    bool urlAccepted = true;

    void activateByBundleId(const std::string& bundleId) override { calls.push_back("bundle " + bundleId); }
    void activateApplication(const RunningApplication& application) override {
        calls.push_back("application " + std::to_string(application.pid));
    }
    /// Whether an application of the name runs.
    bool frontRuns = true;
    bool bringToFront(const std::string& name) override {
        calls.push_back("front " + name);
        return frontRuns;
    }
    JumpOutcome raiseHerdrHost(bool detached, std::optional<std::int32_t> agentPID) override {
        calls.push_back(std::string("herdr-host ") + (detached ? "detached " : "attached ") +
                        (agentPID ? std::to_string(*agentPID) : "-"));
        return JumpOutcome::succeeded("herdr");
    }
    bool openURL(const std::string& url) override {
        calls.push_back("url " + url);
        return urlAccepted;
    }
    void activateIDEWindow(const std::string& bundleId, const std::optional<std::string>& cwd,
                           DeferredFailure) override {
        calls.push_back("ide " + bundleId + " " + text(cwd));
    }
    void activateZellij(const std::string& paneId, const std::optional<std::string>& sessionName,
                        const std::optional<std::string>& parent) override {
        calls.push_back("zellij " + paneId + " " + text(sessionName) + " " + text(parent));
    }
    void activateTmux(const std::string& pane, const std::optional<std::string>& tmuxEnv,
                      DeferredFailure) override {
        calls.push_back("tmux " + pane + " " + text(tmuxEnv));
    }
    void activateCmux(const std::optional<std::string>& surface,
                      const std::optional<std::string>& workspace) override {
        calls.push_back("cmux " + text(surface) + " " + text(workspace));
    }
    void activateITerm(const std::string& sessionId, DeferredFailure) override {
        calls.push_back("iterm " + sessionId);
    }
    void activateITermByTtyOrCwd(const std::optional<std::string>& tty, const std::optional<std::string>& cwd,
                                 DeferredFailure) override {
        calls.push_back("iterm-tty " + text(tty) + " " + text(cwd));
    }
    void activateGhostty(const SessionSnapshot&, const std::optional<std::string>& tty,
                         const std::optional<std::string>&, DeferredFailure) override {
        calls.push_back("ghostty " + text(tty));
    }
    JumpOutcome activateTerminalApp(const std::optional<std::string>& tty,
                                    const std::optional<std::string>&) override {
        calls.push_back("terminal-app " + text(tty));
        return terminalAppOutcome;
    }
    void activateWeztermFamily(const WeztermFamily& family, const std::optional<std::string>& tty,
                               const std::optional<std::string>&, const std::optional<std::string>& paneId,
                               std::optional<std::int32_t>) override {
        calls.push_back(family.cliName + " " + text(tty) + " " + text(paneId));
    }
    JumpOutcome kittyOutcome = JumpOutcome::succeeded("kitty");
    JumpOutcome activateKitty(const SessionSnapshot& session) override {
        calls.push_back("kitty " + text(session.kittyWindowId));
        return kittyOutcome;
    }
    void activateWarp(const std::optional<std::string>& cwd, DeferredFailure) override {
        calls.push_back("warp " + text(cwd));
    }
    void activateTerminalWindow(const std::string& bundleId, const std::string& cwd,
                                const std::string& fallbackName, DeferredFailure) override {
        calls.push_back("terminal-window " + bundleId + " " + cwd + " " + fallbackName);
    }
};

class RecordingHerdr final : public HerdrJumpStrategy {
public:
    std::vector<HerdrLookup> lookups;
    HerdrJumpResult answer;
    HerdrJumpResult resolve(const HerdrLookup& lookup) override {
        lookups.push_back(lookup);
        return answer;
    }
};

struct ChoiceFixture {
    FakeWorkspace workspace;
    RecordingRoutes routes;
    RecordingHerdr herdr;
    std::map<std::int32_t, std::int32_t> parents;
    std::set<std::int32_t> livePIDs;
    std::map<std::int32_t, CodexAppWitness> verdicts;
    /// Which application's window shows each terminal device.
    std::map<std::string, RunningApplication> ttyOwners;
    int parentReads = 0;

    RouteChoiceDesktop desktop() {
        RouteChoiceDesktop desktop;
        desktop.workspace = &workspace;
        desktop.isLive = [this](const ProcessIdentity& identity) { return livePIDs.contains(identity.pid); };
        desktop.parentOf = [this](std::int32_t pid) -> std::optional<std::int32_t> {
            ++parentReads;
            const auto found = parents.find(pid);
            if (found == parents.end())
                return std::nullopt;
            return found->second;
        };
        desktop.codexAppVerdict = [this](std::int32_t pid) {
            const auto found = verdicts.find(pid);
            return found == verdicts.end() ? CodexAppWitness::undetermined : found->second;
        };
        desktop.isAppServerChild = [](std::int32_t) { return false; };
        desktop.ttyOwner = [this](const std::string& tty) -> std::optional<RunningApplication> {
            const auto found = ttyOwners.find(tty);
            if (found == ttyOwners.end())
                return std::nullopt;
            return found->second;
        };
        desktop.home = "/home/u";
        return desktop;
    }

    JumpOutcome jump(const SessionSnapshot& session, std::optional<std::string> key = "card") {
        return TerminalActivator::activate(session, key, {}, std::nullopt, {}, routes, herdr, desktop());
    }
};

RunningApplication app(std::int32_t pid, std::string id, bool regular = true) {
    return {.pid = pid, .bundleIdentifier = id, .localizedName = id, .regular = regular};
}

TEST(TerminalRouteChoiceTests, TakesTheRouteTheCardAndTheDesktopCallFor) {
    struct Case {
        std::string name;
        std::function<void(SessionSnapshot&, ChoiceFixture&)> setUp;
        JumpOutcome outcome;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"a tmux pane with iTerm2 selects the pane, then raises iTerm2 by the client's tty",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.termBundleId = "com.googlecode.iterm2";
             s.tmuxPane = "%3";
             s.tmuxEnv = "/tmp/t,1,0";
             s.tmuxClientTty = "/dev/pts/7";
             s.ttyPath = "/dev/pts/2";
         },
         JumpOutcome::succeeded("tmux+iterm2"),
         {"tmux %3 /tmp/t,1,0", "iterm-tty /dev/pts/7 /p/app"}},
        {"a tmux pane whose client no window here shows is still the tmux pane's jump",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.tmuxPane = "%3";
             s.tmuxClientTty = "/dev/pts/7";
             f.routes.terminalAppOutcome = JumpOutcome::failed(JumpFailure::noForegroundClient());
         },
         JumpOutcome::succeeded("tmux"),
         {"tmux %3 -", "terminal-app /dev/pts/7"}},
        {"a tmux target that is no pane id is not named as the route that ran",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.tmuxPane = "work:1";
             s.tmuxClientTty = "/dev/pts/7";
             f.ttyOwners = {{"/dev/pts/7", app(60, "XTerm")}};
         },
         JumpOutcome::succeeded("terminal.app"),
         {"tmux work:1 -", "terminal-app /dev/pts/7"}},
        {"a running kitty that does not show the card's device is not its terminal",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.ttyPath = "/dev/pts/4";
             f.workspace.applications = {app(50, "kitty"), app(60, "XTerm")};
             f.ttyOwners = {{"/dev/pts/4", app(60, "XTerm")}};
         },
         JumpOutcome::succeeded("terminal.app"),
         {"terminal-app /dev/pts/4"}},
        {"the tmux client's device names the terminal, not the pane's",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.tmuxPane = "%3";
             s.ttyPath = "/dev/pts/2";
             s.tmuxClientTty = "/dev/pts/7";
             f.workspace.applications = {app(50, "kitty")};
             f.ttyOwners = {{"/dev/pts/7", app(50, "kitty")}, {"/dev/pts/2", app(60, "XTerm")}};
         },
         JumpOutcome::succeeded("tmux+kitty"),
         {"tmux %3 -", "kitty -"}},
        {"alacritty with a folder takes the terminal window",
         [](SessionSnapshot& s, ChoiceFixture&) { s.termBundleId = "org.alacritty"; },
         JumpOutcome::succeeded("terminal-window"),
         {"terminal-window org.alacritty /p/app Alacritty"}},
        {"alacritty without a folder is brought to the front by name",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.termBundleId = "org.alacritty";
             s.cwd = "";
         },
         JumpOutcome::succeeded("app"),
         {"front Alacritty"}},
        {"a terminal that does not run is named as not running, not raised",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.termBundleId = "org.alacritty";
             s.cwd = "";
             f.routes.frontRuns = false;
         },
         JumpOutcome::failed(JumpFailure::terminalNotRunning("Alacritty")),
         {"front Alacritty"}},
        {"the card's kitty that no longer runs is named as not running",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.termBundleId = "kitty";
             s.kittyWindowId = "3";
         },
         JumpOutcome::failed(JumpFailure::terminalNotRunning("kitty")),
         {}},
        {"the kitty route's own failure ends the jump, after the tmux pane it selected",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.termBundleId = "kitty";
             s.tmuxPane = "%3";
             s.kittyWindowId = "1 or id:3";
             f.workspace.applications = {app(50, "kitty")};
             f.routes.kittyOutcome = JumpOutcome::failed(JumpFailure::paneNotFound(""));
         },
         JumpOutcome::failed(JumpFailure::paneNotFound("")),
         {"tmux %3 -", "kitty 1 or id:3"}},
        {"a tmux pane in a kitty that no longer runs is still the tmux pane's jump",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.termBundleId = "kitty";
             s.tmuxPane = "%3";
         },
         JumpOutcome::succeeded("tmux"),
         {"tmux %3 -"}},
        {"nothing known runs: the terminal-app route answers for itself",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.ttyPath = "/dev/pts/4";
             f.routes.terminalAppOutcome = JumpOutcome::failed(JumpFailure::terminalScriptingError(0));
         },
         JumpOutcome::failed(JumpFailure::terminalScriptingError(0)),
         {"terminal-app /dev/pts/4"}},
        {"tmux and screen are no terminal names",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.termApp = "TMUX";
             s.ttyPath = "/dev/pts/6";
             f.workspace.applications = {app(50, "kitty")};
             f.ttyOwners = {{"/dev/pts/6", app(50, "kitty")}};
             s.kittyWindowId = "3";
         },
         JumpOutcome::succeeded("kitty"),
         {"kitty 3"}},
        {"a nightly WezTerm's name is WezTerm's",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.termApp = "WezTerm-nightly";
             s.weztermPaneId = "4";
         },
         JumpOutcome::succeeded("wezterm"),
         {"wezterm - 4"}},
        {"Kaku by name without a trusted id",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.termApp = "Kaku";
             s.capturedEnvironment = {{"TERM_PROGRAM", "Kaku"}};
         },
         JumpOutcome::succeeded("kaku"),
         {"kaku - -"}},
        {"Superset before zellij",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.supersetPaneId = "";
             s.zellijPaneId = "7";
             f.workspace.applications = {app(5, "com.superset.desktop.canary")};
         },
         JumpOutcome::succeeded("superset"),
         {"bundle com.superset.desktop.canary"}},
        {"zellij with its session and the terminal it runs in",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.zellijPaneId = "terminal_7";
             s.zellijSessionName = "work";
             s.termBundleId = "kitty";
             s.capturedEnvironment = {{"ZELLIJ_PANE_ID", "7"}};
         },
         JumpOutcome::succeeded("zellij"),
         {"zellij terminal_7 work kitty"}},
        {"an agent app's own bundle takes the native-app route",
         [](SessionSnapshot& s, ChoiceFixture&) { s.termBundleId = "com.todesktop.230313mzl4w4u92"; },
         JumpOutcome::succeeded("native-app"),
         {"ide com.todesktop.230313mzl4w4u92 /p/app"}},
        {"a Codex app card opens its thread",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.source = "codex";
             s.termBundleId = "com.openai.codex";
             s.providerSessionId = " 019a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b ";
         },
         JumpOutcome::succeeded("codex-thread"),
         {"url codex://threads/019a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b"}},
        {"a refused thread address falls back to the app's window",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.source = "codex";
             s.termBundleId = "com.openai.codex";
             s.providerSessionId = "019a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b";
             f.routes.urlAccepted = false;
         },
         JumpOutcome::succeeded("native-app"),
         {"url codex://threads/019a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b", "ide com.openai.codex /p/app"}},
        {"the host walk passes an excluded terminal and raises the process it meets above",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.cliPid = 100;
             f.parents = {{100, 90}, {90, 80}, {80, 70}};
             f.workspace.applications = {app(90, "kitty"), app(80, "XTerm"), app(81, "XTerm"),
                                         app(70, "Code")};
         },
         JumpOutcome::succeeded("host-client"),
         {"application 80"}},
        {"a Codex card at the source app with an unreadable witness raises the running app",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.source = "codex";
             s.cliPid = 300;
             f.livePIDs = {300};
             f.workspace.applications = {app(400, "com.openai.codex")};
         },
         JumpOutcome::succeeded("source-native-app"),
         {"bundle com.openai.codex"}},
        {"the same Codex card with its terminal hook goes on to the terminals",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.source = "codex";
             s.cliPid = 300;
             s.codexTerminalHook = true;
             f.livePIDs = {300};
             f.workspace.applications = {app(400, "com.openai.codex")};
         },
         JumpOutcome::succeeded("terminal.app"),
         {"terminal-app -"}},
        {"a Codex process the app does not run is not the app's",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.source = "codex";
             s.cliPid = 300;
             f.livePIDs = {300};
             f.verdicts = {{300, CodexAppWitness::notApp}};
             f.workspace.applications = {app(400, "com.openai.codex")};
         },
         JumpOutcome::succeeded("terminal.app"),
         {"terminal-app -"}},
        {"a padded desktop entrypoint under the running desktop app raises it",
         [](SessionSnapshot& s, ChoiceFixture& f) {
             s.entrypoint = "  claude-desktop\n";
             s.cliPid = 10;
             f.livePIDs = {10};
             f.parents = {{10, 9}};
             f.workspace.applications = {app(9, "com.anthropic.claudefordesktop")};
         },
         JumpOutcome::succeeded("claude-desktop"),
         {"bundle com.anthropic.claudefordesktop"}},
        {"a desktop entrypoint with a tty and an unreadable witness goes on to the terminals",
         [](SessionSnapshot& s, ChoiceFixture&) {
             s.entrypoint = "claude-desktop";
             s.ttyPath = "/dev/pts/1";
         },
         JumpOutcome::succeeded("terminal.app"),
         {"terminal-app /dev/pts/1"}},
    };
    for (const Case& example : cases) {
        ChoiceFixture fixture;
        SessionSnapshot session = blankCard();
        session.cwd = "/p/app";
        example.setUp(session, fixture);
        EXPECT_EQ(fixture.jump(session), example.outcome) << example.name;
        EXPECT_EQ(fixture.routes.calls, example.calls) << example.name;
    }
}

TEST(TerminalRouteChoiceTests, ARemoteCardOrACensusCardWithoutSessionIdFailsBeforeAnyLookup) {
    SessionSnapshot remote = blankCard();
    remote.remoteHostId = "box";
    remote.cliPid = 10;
    SessionSnapshot census = blankCard();
    census.claudeAgentListOnly = true;
    census.claudeAgentListIdentity = ClaudeAgentList::Identity{.profile = "/h/.claude"};
    census.claudeAgentListTerminal = ClaudeAgentList::TerminalWitness{.pid = 10, .tty = "/dev/pts/1"};
    for (const SessionSnapshot& session : {remote, census}) {
        ChoiceFixture fixture;
        int liveAsks = 0;
        RouteChoiceDesktop desktop = fixture.desktop();
        desktop.isLive = [&](const ProcessIdentity&) { return ++liveAsks, true; };
        EXPECT_EQ(TerminalActivator::activate(session, "card", {}, std::nullopt, {}, fixture.routes,
                                              fixture.herdr, desktop),
                  JumpOutcome::failed(JumpFailure::noForegroundClient()));
        EXPECT_EQ(fixture.workspace.applicationReads, 0);
        EXPECT_EQ(fixture.parentReads, 0);
        EXPECT_EQ(liveAsks, 0);
        EXPECT_TRUE(fixture.herdr.lookups.empty());
        EXPECT_TRUE(fixture.routes.calls.empty());
    }
}

TEST(TerminalRouteChoiceTests, AMultiplexerMarkerLeavesNoTrustedIdAndNeverTakesTheNameFromTermApp) {
    for (const char* marker : {"HERDR_ENV", "HERDR_PANE_ID", "TMUX", "TMUX_PANE", "STY", "ZELLIJ_PANE_ID"}) {
        SessionSnapshot session = blankCard();
        session.cwd = "/p/app";
        session.capturedEnvironment = {{marker, "x"}};
        session.termBundleId = "org.wezfurlong.wezterm";
        session.termApp = "Warp";
        session.weztermPaneId = "2";
        EXPECT_EQ(TerminalActivator::trustedTerminalBundleId(session), std::nullopt) << marker;

        // The card's own terminal, when it runs, names the terminal...
        ChoiceFixture running;
        running.workspace.applications = {app(5, "kitty"), app(6, "org.wezfurlong.wezterm")};
        EXPECT_EQ(running.jump(session), JumpOutcome::succeeded("wezterm")) << marker;
        // ...else the known terminal whose window shows the card's device, never termApp.
        session.ttyPath = "/dev/pts/8";
        ChoiceFixture other;
        other.workspace.applications = {app(5, "kitty")};
        other.ttyOwners = {{"/dev/pts/8", app(5, "kitty")}};
        EXPECT_EQ(other.jump(session), JumpOutcome::succeeded("kitty")) << marker;
        // An IDE's terminal is not trusted either.
        session.termBundleId = "com.microsoft.VSCode";
        session.termApp = "vscode";
        ChoiceFixture ide;
        EXPECT_EQ(ide.jump(session), JumpOutcome::succeeded("terminal.app")) << marker;
    }
}

TEST(TerminalRouteChoiceTests, HerdrDecidesFirstAndIsAskedForTheCensusSessionId) {
    SessionSnapshot census = blankCard();
    census.claudeAgentListOnly = true;
    census.claudeAgentListIdentity =
        ClaudeAgentList::Identity{.profile = "/h/.claude", .sessionID = "sess-9"};
    census.claudeAgentListTerminal = ClaudeAgentList::TerminalWitness{
        .pid = 42, .tty = "/dev/pts/5", .environment = {{"HERDR_ENV", "1"}, {"TERM", "xterm"}}};

    ChoiceFixture found;
    found.livePIDs = {42};
    found.herdr.answer.outcome = JumpOutcome::succeeded("x");
    found.herdr.answer.server = HerdrServerInfo{.capabilities = {{"detached_server_daemon", false}}};
    EXPECT_EQ(found.jump(census), JumpOutcome::succeeded("herdr"));
    ASSERT_EQ(found.herdr.lookups.size(), 1u);
    EXPECT_EQ(found.herdr.lookups[0].sessionID, "sess-9");
    EXPECT_EQ(found.herdr.lookups[0].environment, (Environment{{"HERDR_ENV", "1"}}));
    EXPECT_TRUE(found.herdr.lookups[0].paneIsWitnessed);
    EXPECT_EQ(found.routes.calls, std::vector<std::string>{"herdr-host attached 42"});

    // A failure ends the choice: no later route is tried.
    SessionSnapshot card = blankCard();
    card.termBundleId = "kitty";
    card.tmuxPane = "%1";
    ChoiceFixture failing;
    failing.herdr.answer.outcome = JumpOutcome::failed(JumpFailure::paneNotFound("p1"));
    EXPECT_EQ(failing.jump(card, "key-1"), JumpOutcome::failed(JumpFailure::paneNotFound("p1")));
    EXPECT_EQ(failing.herdr.lookups.at(0).sessionID, "key-1");
    EXPECT_TRUE(failing.routes.calls.empty());

    // A census card that neither its witness nor herdr can place has no foreground client.
    ChoiceFixture gone;
    EXPECT_EQ(gone.jump(census), JumpOutcome::failed(JumpFailure::noForegroundClient()));
    EXPECT_EQ(gone.herdr.lookups.at(0).environment, Environment{});
}

TEST(TerminalRouteChoiceTests, ACensusCardUnderTheDesktopAppIsRaisedThroughIt) {
    SessionSnapshot census = blankCard();
    census.claudeAgentListOnly = true;
    census.claudeAgentListIdentity = ClaudeAgentList::Identity{.profile = "/h/.claude", .sessionID = "s"};
    census.claudeAgentListDesktopHost = ClaudeAgentList::DesktopHost{.pid = 77};
    ChoiceFixture fixture;
    fixture.livePIDs = {77};
    EXPECT_EQ(fixture.jump(census), JumpOutcome::succeeded("claude-desktop"));
    EXPECT_EQ(fixture.routes.calls, std::vector<std::string>{"bundle com.anthropic.claudefordesktop"});
}

TEST(TerminalRouteChoiceTests, TheHostWalkLooksAtTheAgentAndThirtyOneAncestorsAndStopsAtACycle) {
    SessionSnapshot card = blankCard();
    card.cliPid = 1000;
    for (const auto& [hostPid, via] : {std::pair{1031, "host-client"}, std::pair{1032, "terminal.app"}}) {
        ChoiceFixture fixture;
        for (std::int32_t pid = 1000; pid < 1040; ++pid)
            fixture.parents[pid] = pid + 1;
        fixture.workspace.applications = {app(hostPid, "Code")};
        EXPECT_EQ(fixture.jump(card), JumpOutcome::succeeded(via)) << hostPid;
    }
    ChoiceFixture cycle;
    cycle.parents = {{1000, 1001}, {1001, 1000}};
    cycle.workspace.applications = {app(5, "Code"), app(1001, "kitty")};
    // kitty runs, but shows no device of the card's: it is not the card's terminal.
    EXPECT_EQ(cycle.jump(card), JumpOutcome::succeeded("terminal.app"));
    EXPECT_LE(cycle.parentReads, 2);
    // A window owner that is not a regular application is no host.
    ChoiceFixture dock;
    dock.parents = {{1000, 900}};
    dock.workspace.applications = {app(900, "Tint2", false)};
    EXPECT_EQ(dock.jump(card), JumpOutcome::succeeded("terminal.app"));
}

TEST(TerminalRouteChoiceTests, TheDesktopWitnessStopsAtACycleAndAfterItsHops) {
    const auto live = [](std::int32_t) { return true; };
    const auto chain = [](std::int32_t pid) -> std::optional<std::int32_t> { return pid + 1; };
    // 100 → 101 …: the 32nd parent is still looked at, the 33rd is one hop too far.
    EXPECT_EQ(TerminalActivator::claudeDesktopWitness(100, live, {133}, chain, 32),
              ClaudeDesktopWitness::doesNotRun);
    EXPECT_EQ(TerminalActivator::claudeDesktopWitness(100, live, {132}, chain, 32),
              ClaudeDesktopWitness::runs);
    const auto cycle = [](std::int32_t pid) -> std::optional<std::int32_t> { return pid == 10 ? 11 : 10; };
    EXPECT_EQ(TerminalActivator::claudeDesktopWitness(10, live, {99}, cycle, 32),
              ClaudeDesktopWitness::doesNotRun);
    const auto none = [](std::int32_t) -> std::optional<std::int32_t> { return std::nullopt; };
    EXPECT_EQ(TerminalActivator::claudeDesktopWitness(10, live, {}, none, 32),
              ClaudeDesktopWitness::unreadable);
    EXPECT_EQ(TerminalActivator::claudeDesktopWitness(
                  10, [](std::int32_t) { return false; }, {10}, none, 32),
              ClaudeDesktopWitness::unreadable);
    EXPECT_EQ(TerminalActivator::claudeDesktopWitness(std::nullopt, live, {}, none, 32),
              ClaudeDesktopWitness::unreadable);
}

TEST(TerminalRouteChoiceTests, ACodexThreadAddressNeedsAThreadIdAndPrefersTheParent) {
    const std::string id = "019a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b";
    const std::string parent = "119a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b";
    const struct {
        std::string source;
        std::optional<std::string> bundle;
        std::optional<std::string> provider;
        std::optional<std::string> parent;
        std::optional<std::string> url;
    } cases[] = {
        {"codex", "com.openai.codex", id, std::nullopt, "codex://threads/" + id},
        {"codex", "com.openai.codex", id, " " + parent, "codex://threads/" + parent},
        {"codex", "com.openai.codex", id, "not-a-thread", "codex://threads/" + id},
        {"codex", "com.openai.codex", "thread-7", parent, std::nullopt},
        {"codex", "com.openai.codex", std::nullopt, parent, std::nullopt},
        {"codex", "kitty", id, std::nullopt, std::nullopt},
        {"claude", "com.openai.codex", id, std::nullopt, std::nullopt},
    };
    for (const auto& example : cases) {
        SessionSnapshot session = blankCard();
        session.source = example.source;
        session.termBundleId = example.bundle;
        session.providerSessionId = example.provider;
        session.codexParentThreadId = example.parent;
        EXPECT_EQ(TerminalActivator::codexThreadURL(session), example.url) << text(example.provider);
    }
}

/// The herdr route with its real inside: discovery, the client and the core strategy, over the scripted
/// herdr.
struct SocketHerdrFixture : ChoiceFixture {
    testing::ScriptedHerdrServer server;
    SocketHerdrJumpStrategy socketHerdr{{.ambient =
                                             [this] {
                                                 return Environment{{"HERDR_SOCKET_PATH", server.path()}};
                                             },
                                         .home = [] { return std::string(); }}};

    JumpOutcome jumpThroughHerdr(const SessionSnapshot& session, const std::string& key,
                                 const std::set<std::string>& live) {
        return TerminalActivator::activate(session, key, {}, live, {}, routes, socketHerdr, desktop());
    }
    std::vector<std::string> focused() const { return server.focusedPanes(); }
};

TEST(TerminalRouteChoiceTests, TheHerdrRouteFocusesThePaneOfTheCensusIdentityThenRaisesItsClient) {
    SocketHerdrFixture fixture;
    fixture.server.agents = JSONValue::parse(R"([
        {"pane_id":"p4","agent_session":{"kind":"id","value":"sess-9"},"agent":"claude"},
        {"pane_id":"p5","agent_session":{"kind":"id","value":"card"},"agent":"claude"}])");
    fixture.livePIDs = {42};
    SessionSnapshot census = blankCard();
    census.claudeAgentListOnly = true;
    census.claudeAgentListIdentity =
        ClaudeAgentList::Identity{.profile = "/h/.claude", .sessionID = "sess-9"};
    census.claudeAgentListTerminal = ClaudeAgentList::TerminalWitness{
        .pid = 42, .tty = "/dev/pts/5", .environment = {{"HERDR_ENV", "1"}, {"HERDR_PANE_ID", "p5"}}};
    EXPECT_EQ(fixture.jumpThroughHerdr(census, "card", {"card"}), JumpOutcome::succeeded("herdr"));
    EXPECT_EQ(fixture.focused(), std::vector<std::string>{"p4"});
    // The scripted server runs detached, so the agent is no starting point of the raise.
    EXPECT_EQ(fixture.routes.calls, std::vector<std::string>{"herdr-host detached 42"});
}

TEST(TerminalRouteChoiceTests, AHerdrFailureEndsTheChoiceAndACardHerdrDoesNotKnowGoesOn) {
    SocketHerdrFixture fixture;
    SessionSnapshot card = blankCard();
    card.termBundleId = "kitty";
    card.tmuxPane = "%1";
    card.capturedEnvironment = {{"HERDR_PANE_ID", "p9"}};
    EXPECT_EQ(fixture.jumpThroughHerdr(card, "key-1", {"key-1"}),
              JumpOutcome::failed(JumpFailure::paneNotFound("p9")));
    EXPECT_EQ(fixture.focused(), std::vector<std::string>{"p9"});
    EXPECT_TRUE(fixture.routes.calls.empty());

    // Without herdr's marks the card is not herdr's: the choice goes on to its multiplexer.
    card.capturedEnvironment = {{"TMUX_PANE", "%1"}};
    EXPECT_NE(fixture.jumpThroughHerdr(card, "key-1", {"key-1"}), JumpOutcome::notApplicable());
    EXPECT_EQ(fixture.routes.calls.front(), "tmux %1 -");

    // No socket to be found: the marks make it herdr's failure all the same.
    SocketHerdrJumpStrategy nowhere(
        {.ambient = [] { return Environment{}; }, .home = [] { return std::string("/nonexistent"); }});
    card.capturedEnvironment = {{"HERDR_PANE_ID", "p9"}};
    fixture.routes.calls.clear();
    EXPECT_EQ(TerminalActivator::activate(card, "key-1", {}, std::set<std::string>{"key-1"}, {},
                                          fixture.routes, nowhere, fixture.desktop()),
              JumpOutcome::failed(JumpFailure::multiplexerUnreachable("herdr socket path")));
    EXPECT_TRUE(fixture.routes.calls.empty());
}

} // namespace
} // namespace vidav
