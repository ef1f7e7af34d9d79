#include "Vidav/Jump/TerminalRouteChoice.h"

#include "Vidav/Jump/DesktopTerminalRoutes.h"
#include "Vidav/Jump/HostResolution.h"
#include "Vidav/Jump/TerminalActivator.h"
#include "Vidav/Jump/TerminalCommandValues.h"
#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Discovery/CodexAppWitness.h"
#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <cstdlib>

namespace vidav {

RouteChoiceDesktop RouteChoiceDesktop::system(Workspace& workspace) {
    RouteChoiceDesktop desktop;
    desktop.workspace = &workspace;
    desktop.parentOf = [](std::int32_t pid) { return HostResolution::liveParentPID(pid); };
    desktop.ttyOwner = [&workspace](const std::string& tty) {
        return windowOwnerOfTty(tty, workspace.runningApplications(), HostResolution::liveParentPID);
    };
    desktop.codexAppVerdict = [](std::int32_t pid) { return CodexAppProcesses::verdict(pid); };
    desktop.isAppServerChild = [](std::int32_t pid) { return CodexAppServerChildren::contains(pid); };
    desktop.codexDaemonTerminal =
        [](const std::string& threadId,
           const std::string& cwd) -> std::expected<ClaudeAgentList::TerminalWitness, JumpFailure> {
        const auto found = CodexDaemonTerminal::findThreadTerminalProcess(
            ProcessTable::reader(), threadId, cwd, CodexDaemonTerminal::systemFacts());
        if (found.indistinct)
            return std::unexpected(JumpFailure::codexTerminalsAlike());
        const auto pid = found.pid;
        const auto tty = pid ? ProcessInfo::controllingTerminalPath(*pid) : std::nullopt;
        if (!tty)
            return std::unexpected(JumpFailure::terminalNotKnown());
        // The terminal's own variables only: the rest of a process's environment may hold secrets.
        const auto environment = ProcessInfo::environment(*pid);
        return ClaudeAgentList::TerminalWitness{*pid, ProcessInfo::startTime(*pid), *tty,
                                                environment ? CapturedEnvironment::filter(*environment)
                                                            : EnvironmentVariables{}};
    };
    desktop.tmuxClientTty = [](const std::string& pane,
                               const std::optional<std::string>& tmuxEnv) -> std::optional<std::string> {
        const auto target = TerminalCommandValues::tmuxPaneTarget(pane);
        const auto tmux = ToolSearch::system().findBinary("tmux");
        if (!target || !tmux)
            return std::nullopt;
        const auto shown =
            ProcessRunner::run(*tmux, {"display-message", "-p", "-t", *target, "-F", "#{client_tty}"},
                               tmuxProcessEnv(tmuxEnv), 2);
        if (!shown || trimmed(*shown).empty())
            return std::nullopt;
        return trimmed(*shown);
    };
    if (const char* home = std::getenv("HOME"))
        desktop.home = home;
    return desktop;
}

namespace TerminalActivator {
// Named, not anonymous: these files are compiled in batches, and the neighbours have helpers of the same
// names.
namespace routeChoice {

const Logger& routeLog() {
    static const Logger logger("Jump");
    return logger;
}

constexpr int walkLimit = 32;

bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

template <typename Table> std::optional<std::string_view> lookUp(const Table& table, std::string_view key) {
    for (const auto& [entryKey, value] : table)
        if (entryKey == key)
            return value;
    return std::nullopt;
}

bool isKnownTerminalId(std::string_view bundleId) {
    return std::ranges::any_of(knownTerminals,
                               [&](const KnownTerminal& row) { return row.bundleIdentifier == bundleId; });
}

std::optional<std::string> knownTerminalName(std::string_view bundleId) {
    for (const KnownTerminal& row : knownTerminals)
        if (row.bundleIdentifier == bundleId)
            return std::string(row.name);
    return std::nullopt;
}

const Environment& sessionEnvironment(const SessionSnapshot& session) {
    return session.capturedEnvironment.empty() ? session.inheritedEnvironment : session.capturedEnvironment;
}

bool runs(const std::vector<RunningApplication>& running, std::string_view bundleId) {
    return std::ranges::any_of(running, [&](const RunningApplication& application) {
        return application.bundleIdentifier == bundleId;
    });
}

std::optional<std::string> runningInheritedTerminalName(const SessionSnapshot& session,
                                                        const RouteChoiceDesktop& desktop) {
    if (!nonEmpty(session.termBundleId))
        return std::nullopt;
    auto name = knownTerminalName(*session.termBundleId);
    if (!name || !runs(desktop.workspace->runningApplications(), *session.termBundleId))
        return std::nullopt;
    return name;
}

/// The device the terminal's window shows: the tmux client's when the agent runs in tmux.
const std::optional<std::string>& routeTty(const SessionSnapshot& s) {
    return nonEmpty(s.tmuxPane) ? s.tmuxClientTty : s.ttyPath;
}

/// The known terminal whose window shows the device; "Terminal", whose route raises whatever window shows
/// it, when none does. Another terminal that merely runs is not the card's.
std::string detectRunningTerminal(const RouteChoiceDesktop& desktop, const std::optional<std::string>& tty) {
    if (nonEmpty(tty) && desktop.ttyOwner)
        if (const auto owner = desktop.ttyOwner(*tty))
            if (auto name = knownTerminalName(owner->bundleIdentifier))
                return *name;
    return "Terminal";
}

bool isLiveIdentity(const SessionSnapshot& session, const RouteChoiceDesktop& desktop) {
    return session.cliPid && *session.cliPid >= 1 &&
           desktop.isLive(ProcessIdentity{*session.cliPid, session.cliStartTime});
}

bool codexDesktopFallbackApplies(const SessionSnapshot& session, const RouteChoiceDesktop& desktop) {
    if (session.source != "codex")
        return true;
    if (session.codexTerminalHook)
        return false;
    if (isLiveIdentity(session, desktop)) {
        if (desktop.isAppServerChild && desktop.isAppServerChild(*session.cliPid))
            return false;
        return !desktop.codexAppVerdict ||
               desktop.codexAppVerdict(*session.cliPid) != CodexAppWitness::notApp;
    }
    if (session.isNativeAppMode())
        return !session.codexAppBundleIsProcessGuess;
    return false;
}

bool codexGuessStillStands(const SessionSnapshot& session, const RouteChoiceDesktop& desktop) {
    if (!session.codexAppBundleIsProcessGuess)
        return true;
    return isLiveIdentity(session, desktop) &&
           !(desktop.isAppServerChild && desktop.isAppServerChild(*session.cliPid)) &&
           desktop.codexAppVerdict && desktop.codexAppVerdict(*session.cliPid) == CodexAppWitness::isApp;
}

std::string trimmedOrEmpty(const std::optional<std::string>& text) {
    return text ? trimmed(*text) : "";
}

std::optional<JumpOutcome> activateClaudeDesktopHost(const SessionSnapshot& session, TerminalRoutes& routes,
                                                     const RouteChoiceDesktop& desktop) {
    if (!claudeDesktopEntrypointClaims(session))
        return std::nullopt;
    ClaudeDesktopWitness witness = ClaudeDesktopWitness::unreadable;
    if (session.cliPid && *session.cliPid >= 1) {
        std::set<std::int32_t> desktopPIDs;
        for (const RunningApplication& application : desktop.workspace->runningApplications())
            if (application.bundleIdentifier == claudeDesktopBundleId)
                desktopPIDs.insert(application.pid);
        witness = claudeDesktopWitness(
            session.cliPid,
            [&](std::int32_t) {
                return desktop.isLive(ProcessIdentity{*session.cliPid, session.cliStartTime});
            },
            desktopPIDs, desktop.parentOf, walkLimit);
    }
    const auto bundleId = claudeDesktopHostBundleId(session, witness);
    if (!bundleId)
        return std::nullopt;
    routes.activateByBundleId(*bundleId);
    return JumpOutcome::succeeded("claude-desktop");
}

JumpOutcome activateHerdr(const SessionSnapshot& session, const std::optional<std::string>& sessionId,
                          const std::vector<Environment>& peerEnvironments,
                          const std::optional<std::set<std::string>>& liveSessionIDs, TerminalRoutes& routes,
                          HerdrJumpStrategy& herdr) {
    HerdrLookup lookup;
    if (!session.claudeAgentListOnly)
        lookup.environment = sessionEnvironment(session);
    lookup.peerEnvironments = peerEnvironments;
    lookup.liveSessionIDs = liveSessionIDs;
    lookup.cardCWD = session.cwd;
    lookup.cardTitle = session.sessionTitle;
    std::optional<std::int32_t> agentPID;
    if (CodexTerminalRule::isDaemonHostedCard(session, sessionId.value_or(""))) {
        lookup.daemonHostedCodex = true;
    } else {
        if (isClaudeDesktopHostedCard(session))
            return JumpOutcome::failed(JumpFailure::noForegroundClient());
        const auto& identity = session.claudeAgentListIdentity;
        lookup.sessionID = identity && identity->sessionID ? *identity->sessionID : sessionId.value_or("");
        lookup.paneIsWitnessed = !session.capturedEnvironment.empty();
        agentPID = session.cliPid;
    }
    const HerdrJumpResult result = herdr.resolve(lookup);
    if (!std::holds_alternative<JumpOutcome::Succeeded>(result.outcome.value))
        return result.outcome;
    return routes.raiseHerdrHost(result.server ? result.server->detachedServerDaemon() : true, agentPID);
}

std::optional<JumpOutcome> openCodexThread(const SessionSnapshot& session, TerminalRoutes& routes,
                                           const RouteChoiceDesktop& desktop,
                                           const DeferredFailure& onFailure) {
    const auto url = codexThreadURL(session);
    if (!url || !codexGuessStillStands(session, desktop))
        return std::nullopt;
    if (routes.openURL(*url))
        return JumpOutcome::succeeded("codex-thread");
    routes.activateIDEWindow(std::string(codexDesktopBundleId), session.cwd, onFailure);
    return JumpOutcome::succeeded("native-app");
}

/// The routes of the terminal application itself, after the tmux pre-step; the tmux pane is selected first
/// and the outcome names both steps that ran.
JumpOutcome outerTerminalRoute(const SessionSnapshot& s, const std::optional<std::string>& sessionId,
                               const std::string& terminal, const std::optional<std::string>& trustedId,
                               const DeferredFailure& onDeferredFailure, TerminalRoutes& routes,
                               const RouteChoiceDesktop& desktop) {
    const std::string lowered = lowercased(terminal);
    const auto has = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
    const auto& tty = routeTty(s);
    bool tmuxRan = false;
    if (nonEmpty(s.tmuxPane)) {
        routes.activateTmux(*s.tmuxPane, s.tmuxEnv, onDeferredFailure);
        tmuxRan = TerminalCommandValues::tmuxPaneTarget(*s.tmuxPane).has_value();
    }
    const auto outcome = [&](JumpOutcome outer) {
        if (!tmuxRan)
            return outer;
        if (const auto* done = std::get_if<JumpOutcome::Succeeded>(&outer.value))
            return JumpOutcome::succeeded("tmux+" + done->via);
        // The pane is selected; only no window here shows its client (one over ssh, say).
        if (const auto failure = outer.failure();
            failure && (failure->as<JumpFailure::NoForegroundClient>() ||
                        failure->as<JumpFailure::TerminalNotRunning>()))
            return JumpOutcome::succeeded("tmux");
        return outer;
    };
    if (has("cmux")) {
        routes.activateCmux(s.cmuxSurfaceId, s.cmuxWorkspaceId);
        return outcome(JumpOutcome::succeeded("cmux"));
    }
    if (has("iterm")) {
        if (nonEmpty(s.itermSessionId))
            routes.activateITerm(*s.itermSessionId, onDeferredFailure);
        else
            routes.activateITermByTtyOrCwd(tty, s.cwd, onDeferredFailure);
        return outcome(JumpOutcome::succeeded("iterm2"));
    }
    if (lowered == "ghostty") {
        routes.activateGhostty(s, tty, sessionId, onDeferredFailure);
        return outcome(JumpOutcome::succeeded("ghostty"));
    }
    if (terminalAppBranchClaims(trustedId, terminal))
        return outcome(routes.activateTerminalApp(tty, s.cwd));
    const auto weztermFamily = [&](std::string displayName, std::string cliName, const std::string& bundle) {
        const std::string executable = "/Applications/" + bundle + "/Contents/MacOS/" + cliName;
        routes.activateWeztermFamily(
            {std::move(displayName), cliName, {executable, desktop.home + executable}}, tty, s.cwd,
            s.weztermPaneId, s.cliPid);
        return outcome(JumpOutcome::succeeded(cliName));
    };
    if (trustedId == kakuBundleId || lowered == "kaku")
        return weztermFamily("Kaku", "kaku", "Kaku.app");
    if (has("wezterm") || has("wez"))
        return weztermFamily("WezTerm", "wezterm", "WezTerm.app");
    if (has("kitty")) {
        // Its remote control reaches only a kitty that runs; without one the jump lands nowhere.
        if (!runs(desktop.workspace->runningApplications(), "kitty"))
            return outcome(JumpOutcome::failed(JumpFailure::terminalNotRunning("kitty")));
        return outcome(routes.activateKitty(s));
    }
    if (has("warp")) {
        routes.activateWarp(s.cwd, onDeferredFailure);
        return outcome(JumpOutcome::succeeded("warp"));
    }
    if (trustedId && nonEmpty(s.cwd)) {
        routes.activateTerminalWindow(*trustedId, *s.cwd, terminal, onDeferredFailure);
        return outcome(JumpOutcome::succeeded("terminal-window"));
    }
    routeLog().info("no terminal route applies; raising " + terminal);
    if (!routes.bringToFront(terminal))
        return outcome(
            JumpOutcome::failed(JumpFailure::terminalNotRunning(canonicalApplicationName(terminal))));
    return outcome(JumpOutcome::succeeded("app"));
}

} // namespace routeChoice

using namespace routeChoice;

bool isCodexDaemonThreadWithoutTerminal(const SessionSnapshot& session) {
    return session.source == "codex" && session.codexDaemonHosted == true && !session.isRemote() &&
           trimmedOrEmpty(session.ttyPath).empty() && trimmedOrEmpty(session.tmuxPane).empty();
}

std::expected<SessionSnapshot, JumpFailure>
codexDaemonThreadRoutedSession(const SessionSnapshot& session, const std::optional<std::string>& sessionId,
                               const RouteChoiceDesktop& desktop) {
    const std::string thread = session.displaySessionId(sessionId.value_or(""));
    if (thread.empty() || !desktop.codexDaemonTerminal)
        return std::unexpected(JumpFailure::terminalNotKnown());
    const auto witness = desktop.codexDaemonTerminal(thread, trimmedOrEmpty(session.cwd));
    if (!witness)
        return std::unexpected(witness.error());
    SessionSnapshot copy = session;
    copy.capturedEnvironment = CapturedEnvironment::filter(witness->environment);
    copy.ttyPath = witness->tty;
    copy.fillTerminalFields(witness->environment);
    // The terminal Codex's own device is its pane's; the window to raise is the one that shows the tmux
    // client, as the bridge records for a hook run in the pane.
    if (nonEmpty(copy.tmuxPane) && !nonEmpty(copy.tmuxClientTty) && desktop.tmuxClientTty)
        copy.tmuxClientTty = desktop.tmuxClientTty(*copy.tmuxPane, copy.tmuxEnv);
    return copy;
}

std::optional<SessionSnapshot>
censusRoutedSession(const SessionSnapshot& session,
                    const std::function<bool(const ProcessIdentity&)>& isLive) {
    if (!session.claudeAgentListOnly || session.claudeAgentListBackground)
        return std::nullopt;
    if (!session.claudeAgentListTerminal) {
        const auto& host = session.claudeAgentListDesktopHost;
        if (!host || !isLive(ProcessIdentity{host->pid, host->processStart}))
            return std::nullopt;
        SessionSnapshot copy = session;
        copy.claudeAgentListOnly = false;
        copy.entrypoint = "claude-desktop";
        copy.termBundleId = std::string(claudeDesktopBundleId);
        copy.ttyPath.reset();
        copy.cliPid.reset();
        copy.cliStartTime.reset();
        copy.capturedEnvironment.clear();
        return copy;
    }
    const auto& witness = *session.claudeAgentListTerminal;
    if (!isLive(ProcessIdentity{witness.pid, witness.processStart}))
        return std::nullopt;
    SessionSnapshot copy = session;
    copy.claudeAgentListOnly = false;
    copy.capturedEnvironment = CapturedEnvironment::filter(witness.environment);
    copy.ttyPath = witness.tty;
    copy.cliPid = witness.pid;
    copy.cliStartTime = witness.processStart;
    copy.fillTerminalFields(witness.environment);
    return copy;
}

std::optional<std::string> inheritedTerminalBundleId(const SessionSnapshot& session) {
    if (!session.capturedEnvironment.empty() || session.inheritedEnvironment.empty())
        return std::nullopt;
    const auto found = session.inheritedEnvironment.find("__CFBundleIdentifier");
    if (found == session.inheritedEnvironment.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> trustedTerminalBundleId(const SessionSnapshot& session) {
    static const Environment none;
    if (!HerdrStrategy::envIsTrustworthy(session.claudeAgentListOnly ? none : sessionEnvironment(session)))
        return std::nullopt;
    if (session.termBundleId)
        return session.termBundleId;
    return inheritedTerminalBundleId(session);
}

bool terminalAppBranchClaims(const std::optional<std::string>& trustedBundleId,
                             std::string_view resolvedTerminal) {
    if (trustedBundleId)
        return *trustedBundleId == "com.apple.Terminal";
    return lowercased(resolvedTerminal) == "terminal";
}

std::optional<RunningApplication> resolveHostClient(const SessionSnapshot& session,
                                                    const RouteChoiceDesktop& desktop) {
    if (!session.cliPid || *session.cliPid < 1)
        return std::nullopt;
    const auto excluded = [](std::string_view bundleId) {
        return isKnownTerminalId(bundleId) || lookUp(nativeAppBundles, bundleId) ||
               std::ranges::any_of(sourceToNativeAppBundleId,
                                   [&](const auto& entry) { return entry.second == bundleId; });
    };
    std::map<std::int32_t, RunningApplication> byPid;
    for (const RunningApplication& application : desktop.workspace->runningApplications())
        if (application.regular && !application.bundleIdentifier.empty())
            byPid[application.pid] = application;
    std::set<std::int32_t> visited;
    std::int32_t pid = *session.cliPid;
    for (int lookups = 0;; ++lookups) {
        if (!visited.insert(pid).second)
            return std::nullopt;
        const auto found = byPid.find(pid);
        if (found != byPid.end() && !excluded(found->second.bundleIdentifier))
            return found->second;
        if (lookups == walkLimit - 1)
            return std::nullopt;
        const auto parent = desktop.parentOf ? desktop.parentOf(pid) : std::nullopt;
        if (!parent || *parent < 2)
            return std::nullopt;
        pid = *parent;
    }
}

bool claudeDesktopEntrypointClaims(const SessionSnapshot& session) {
    static constexpr std::array<std::string_view, 4> entrypoints{"claude-desktop", "claude-desktop-3p",
                                                                 "local-agent", "local_agent"};
    if (session.source != "claude" || session.isRemote() || !session.entrypoint)
        return false;
    return std::ranges::find(entrypoints, trimmed(*session.entrypoint)) != entrypoints.end();
}

bool isClaudeDesktopHostedCard(const SessionSnapshot& session) {
    if (session.claudeAgentListOnly)
        return session.source == "claude" && !session.isRemote() && !session.claudeAgentListBackground &&
               session.claudeAgentListDesktopHost.has_value();
    return claudeDesktopEntrypointClaims(session) && session.termBundleId == claudeDesktopBundleId &&
           trimmedOrEmpty(session.ttyPath).empty();
}

ClaudeDesktopWitness
claudeDesktopWitness(std::optional<std::int32_t> pid, const std::function<bool(std::int32_t)>& isLive,
                     const std::set<std::int32_t>& desktopPIDs,
                     const std::function<std::optional<std::int32_t>(std::int32_t)>& parentOf, int maxHops) {
    if (!pid || *pid < 1 || !isLive(*pid))
        return ClaudeDesktopWitness::unreadable;
    if (desktopPIDs.contains(*pid))
        return ClaudeDesktopWitness::runs;
    if (maxHops <= 0)
        return ClaudeDesktopWitness::doesNotRun;
    std::set<std::int32_t> visited{*pid};
    int hops = 0;
    std::int32_t current = *pid;
    while (true) {
        const auto parent = parentOf ? parentOf(current) : std::nullopt;
        if (!parent)
            return hops == 0 ? ClaudeDesktopWitness::unreadable : ClaudeDesktopWitness::doesNotRun;
        if (desktopPIDs.contains(*parent))
            return ClaudeDesktopWitness::runs;
        if (*parent < 2 || !visited.insert(*parent).second || ++hops == maxHops)
            return ClaudeDesktopWitness::doesNotRun;
        current = *parent;
    }
}

std::optional<std::string> claudeDesktopHostBundleId(const SessionSnapshot& session,
                                                     ClaudeDesktopWitness witness) {
    if (!claudeDesktopEntrypointClaims(session))
        return std::nullopt;
    switch (witness) {
    case ClaudeDesktopWitness::runs:
        return std::string(claudeDesktopBundleId);
    case ClaudeDesktopWitness::doesNotRun:
        return std::nullopt;
    case ClaudeDesktopWitness::unreadable:
        if (session.termBundleId == claudeDesktopBundleId && trimmedOrEmpty(session.ttyPath).empty())
            return std::string(claudeDesktopBundleId);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> codexThreadURL(const SessionSnapshot& session) {
    if (session.source != "codex" || session.termBundleId != codexDesktopBundleId)
        return std::nullopt;
    std::string id = trimmedOrEmpty(session.providerSessionId);
    if (id.empty() || !isUUIDText(id))
        return std::nullopt;
    if (const std::string parent = trimmedOrEmpty(session.codexParentThreadId);
        !parent.empty() && isUUIDText(parent))
        id = parent;
    return "codex://threads/" + id;
}

JumpOutcome activate(const SessionSnapshot& session, const std::optional<std::string>& sessionId,
                     const std::vector<Environment>& peerEnvironments,
                     const std::optional<std::set<std::string>>& liveSessionIDs,
                     DeferredFailure onDeferredFailure, TerminalRoutes& routes, HerdrJumpStrategy& herdr,
                     const RouteChoiceDesktop& desktop) {
    if (session.isRemote())
        return JumpOutcome::failed(JumpFailure::noForegroundClient());
    if (session.claudeAgentListOnly &&
        (!session.claudeAgentListIdentity || !session.claudeAgentListIdentity->sessionID))
        return JumpOutcome::failed(JumpFailure::noForegroundClient());
    SessionSnapshot s = censusRoutedSession(session, desktop.isLive).value_or(session);
    // The daemon's own environment is that of whichever terminal started it: the thread's terminal Codex is
    // looked up, and the copy goes on as that terminal's card. Without one only herdr's own evidence can
    // tell the pane, and a thread that nothing places is said to have no known terminal, or several alike,
    // not a closed pane.
    std::optional<JumpFailure> unplaced;
    if (isCodexDaemonThreadWithoutTerminal(s)) {
        if (auto routed = codexDaemonThreadRoutedSession(s, sessionId, desktop)) {
            s = std::move(*routed);
            s.codexDaemonHosted = false;
        } else {
            unplaced = routed.error();
        }
    }

    if (auto outcome = activateClaudeDesktopHost(s, routes, desktop))
        return *outcome;
    if (JumpOutcome outcome = activateHerdr(s, sessionId, peerEnvironments, liveSessionIDs, routes, herdr);
        !std::holds_alternative<JumpOutcome::NotApplicable>(outcome.value))
        return unplaced && outcome.failure() && outcome.failure()->as<JumpFailure::PaneNotFound>()
                   ? JumpOutcome::failed(*unplaced)
                   : outcome;
    if (unplaced)
        return JumpOutcome::failed(*unplaced);
    if (s.claudeAgentListOnly)
        return JumpOutcome::failed(JumpFailure::noForegroundClient());

    const bool trusted = HerdrStrategy::envIsTrustworthy(sessionEnvironment(s));
    const auto trustedId = trustedTerminalBundleId(s);

    if (auto outcome = openCodexThread(s, routes, desktop, onDeferredFailure))
        return *outcome;
    if (trustedId && lookUp(nativeAppBundles, *trustedId)) {
        routes.activateIDEWindow(*trustedId, s.cwd, onDeferredFailure);
        return JumpOutcome::succeeded("native-app");
    }
    if (trusted && s.isIDETerminal() && s.termBundleId) {
        routes.activateIDEWindow(*s.termBundleId, s.cwd, onDeferredFailure);
        return JumpOutcome::succeeded("ide-terminal");
    }
    if (const auto host = resolveHostClient(s, desktop)) {
        routes.activateApplication(*host);
        return JumpOutcome::succeeded("host-client");
    }
    if (const auto nativeApp = lookUp(sourceToNativeAppBundleId, s.source);
        nativeApp && codexDesktopFallbackApplies(s, desktop) &&
        runs(desktop.workspace->runningApplications(), *nativeApp)) {
        routes.activateByBundleId(std::string(*nativeApp));
        return JumpOutcome::succeeded("source-native-app");
    }

    std::string terminal;
    if (const auto name = trustedId ? knownTerminalName(*trustedId) : std::nullopt)
        terminal = *name;
    else if (trusted && nonEmpty(s.termApp) && lowercased(*s.termApp) != "tmux" &&
             lowercased(*s.termApp) != "screen")
        terminal = *s.termApp;
    else if (auto inherited = runningInheritedTerminalName(s, desktop))
        terminal = std::move(*inherited);
    else
        terminal = detectRunningTerminal(desktop, routeTty(s));
    const std::string lowered = lowercased(terminal);

    if (s.supersetWorkspaceId || s.supersetPaneId) {
        static constexpr std::array<std::string_view, 2> superset{"com.superset.desktop",
                                                                  "com.superset.desktop.canary"};
        const auto running = desktop.workspace->runningApplications();
        const auto found =
            std::ranges::find_if(superset, [&](std::string_view id) { return runs(running, id); });
        routes.activateByBundleId(std::string(found != superset.end() ? *found : superset.front()));
        return JumpOutcome::succeeded("superset");
    }
    if (nonEmpty(s.zellijPaneId)) {
        routes.activateZellij(*s.zellijPaneId, s.zellijSessionName, s.termBundleId);
        return JumpOutcome::succeeded("zellij");
    }
    if (trustedId == "app.crynta.terax" || lowered == "terax") {
        routes.activateByBundleId("app.crynta.terax");
        return JumpOutcome::succeeded("terax");
    }
    return outerTerminalRoute(s, sessionId, terminal, trustedId, onDeferredFailure, routes, desktop);
}

} // namespace TerminalActivator

} // namespace vidav
