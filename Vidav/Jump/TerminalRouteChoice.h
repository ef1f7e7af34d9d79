// The choice of route for one jump: given a card, which window, tab, pane or application stands for its
// terminal, and which route brings it forward. The routes themselves sit behind TerminalRoutes, so the choice
// is one table of tests over what the card and the desktop say; DesktopTerminalRoutes drives the real tools.
#pragma once

#include "Vidav/Platform/Workspace.h"
#include "ZovirOrez/Herdr/HerdrStrategy.h"
#include "ZovirOrez/Jump/JumpOutcome.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

enum class CodexAppWitness;

using Environment = std::map<std::string, std::string>;
using DeferredFailure = std::function<void(JumpFailure)>;

/// What herdr is asked to find: the card's pane by session id, or a managed Codex daemon's card by folder and
/// title.
struct HerdrLookup {
    std::string sessionID;
    Environment environment;
    std::vector<Environment> peerEnvironments;
    std::optional<std::set<std::string>> liveSessionIDs;
    std::optional<std::string> cardCWD;
    std::optional<std::string> cardTitle;
    bool paneIsWitnessed = false;
    bool daemonHostedCodex = false;
};

/// Focuses a card's pane inside herdr.
class HerdrJumpStrategy {
public:
    virtual ~HerdrJumpStrategy() = default;
    virtual HerdrJumpResult resolve(const HerdrLookup& lookup) = 0;
};

/// The routes the choice runs. Each returns once it has issued its work; late failures go to the callback.
class TerminalRoutes {
public:
    virtual ~TerminalRoutes() = default;

    virtual void activateByBundleId(const std::string& bundleId) = 0;
    /// One application among several of the same identifier: the process a walk met.
    virtual void activateApplication(const RunningApplication& application) = 0;
    /// False when no application of that name runs.
    virtual bool bringToFront(const std::string& name) = 0;
    /// Raises the terminal showing herdr's client; its success is "herdr".
    virtual JumpOutcome raiseHerdrHost(bool daemonIsDetached, std::optional<std::int32_t> agentPID) = 0;
    /// Asks the desktop to open a URL; false when refused.
    virtual bool openURL(const std::string& url) = 0;
    virtual void activateIDEWindow(const std::string& bundleId, const std::optional<std::string>& cwd,
                                   DeferredFailure onFailure) = 0;
    virtual void activateZellij(const std::string& paneId, const std::optional<std::string>& sessionName,
                                const std::optional<std::string>& preferredParentBundleId) = 0;
    /// `onFailure` hears of a pane its server no longer has, or a server that is gone.
    virtual void activateTmux(const std::string& pane, const std::optional<std::string>& tmuxEnv,
                              DeferredFailure onFailure) = 0;
    virtual void activateCmux(const std::optional<std::string>& surfaceId,
                              const std::optional<std::string>& workspaceId) = 0;
    virtual void activateITerm(const std::string& sessionId, DeferredFailure onFailure) = 0;
    virtual void activateITermByTtyOrCwd(const std::optional<std::string>& tty,
                                         const std::optional<std::string>& cwd,
                                         DeferredFailure onFailure) = 0;
    virtual void activateGhostty(const SessionSnapshot& session, const std::optional<std::string>& tty,
                                 const std::optional<std::string>& sessionId, DeferredFailure onFailure) = 0;
    /// The route that answers for itself: where a card lands when no known terminal runs.
    virtual JumpOutcome activateTerminalApp(const std::optional<std::string>& ttyPath,
                                            const std::optional<std::string>& cwd) = 0;
    struct WeztermFamily {
        std::string displayName;
        std::string cliName;
        std::vector<std::string> bundleCandidates;
    };
    virtual void activateWeztermFamily(const WeztermFamily& family, const std::optional<std::string>& ttyPath,
                                       const std::optional<std::string>& cwd,
                                       const std::optional<std::string>& paneId,
                                       std::optional<std::int32_t> cliPid) = 0;
    /// Focuses the card's kitty window, or its tab by folder; fails when the card's window id is no id (it is
    /// never sent then) or no kitty tool is found.
    virtual JumpOutcome activateKitty(const SessionSnapshot& session) = 0;
    virtual void activateWarp(const std::optional<std::string>& cwd, DeferredFailure onFailure) = 0;
    virtual void activateTerminalWindow(const std::string& bundleId, const std::string& cwd,
                                        const std::string& fallbackName, DeferredFailure onFailure) = 0;
};

/// Whether the desktop chat app runs a process.
enum class ClaudeDesktopWitness { runs, doesNotRun, unreadable };

/// What the choice reads of the machine besides the card; tests give their own.
struct RouteChoiceDesktop {
    Workspace* workspace = nullptr;
    std::function<bool(const ProcessIdentity&)> isLive = [](const ProcessIdentity& identity) {
        return identity.isLive();
    };
    /// The parent of a process; absent when it cannot be read.
    std::function<std::optional<std::int32_t>(std::int32_t)> parentOf;
    std::function<CodexAppWitness(std::int32_t)> codexAppVerdict;
    std::function<bool(std::int32_t)> isAppServerChild;
    /// The terminal Codex that shows a thread of Codex's background daemon, given the thread and its folder:
    /// its process, terminal and terminal variables; else why none is given (none found, or several that
    /// nothing tells apart).
    std::function<std::expected<ClaudeAgentList::TerminalWitness, JumpFailure>(const std::string& threadId,
                                                                               const std::string& cwd)>
        codexDaemonTerminal;
    /// The device of the tmux client that shows a pane, given the pane and the TMUX value that reaches its
    /// server; absent when no client shows it or tmux does not answer.
    std::function<std::optional<std::string>(const std::string& pane,
                                             const std::optional<std::string>& tmuxEnv)>
        tmuxClientTty;
    /// The application whose window shows a terminal device; absent when none does.
    std::function<std::optional<RunningApplication>(const std::string& tty)> ttyOwner;
    std::string home;

    /// The kernel's answers over `workspace`.
    static RouteChoiceDesktop system(Workspace& workspace);
};

namespace TerminalActivator {

struct KnownTerminal {
    std::string_view name;
    std::string_view bundleIdentifier;
};

/// The terminals the choice knows, in order of preference when guessing which one runs. The identifiers are
/// the classes they report in WM_CLASS here.
inline constexpr std::array<KnownTerminal, 10> knownTerminals{{
    {"cmux", "com.cmuxterm.app"},
    {"Ghostty", "com.mitchellh.ghostty"},
    {"iTerm2", "com.googlecode.iterm2"},
    {"WezTerm", "org.wezfurlong.wezterm"},
    {"Kaku", "fun.tw93.kaku"},
    {"kitty", "kitty"},
    {"Alacritty", "org.alacritty"},
    {"Terax", "app.crynta.terax"},
    {"Warp", "dev.warp.Warp-Stable"},
    {"Terminal", "com.apple.Terminal"},
}};

inline constexpr std::string_view kakuBundleId = knownTerminals[4].bundleIdentifier;

/// An agent's source to its own desktop application.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> sourceToNativeAppBundleId{{
    {"codex", "com.openai.codex"},
    {"cursor", "com.todesktop.230313mzl4w4u92"},
    {"trae", "com.trae.app"},
    {"traecn", "com.trae.app"},
    {"qoder", "com.qoder.ide"},
    {"droid", "com.factory.app"},
    {"codebuddy", "com.tencent.codebuddy"},
    {"codybuddycn", "com.tencent.codebuddy.cn"},
    {"stepfun", "com.stepfun.app"},
    {"opencode", "ai.opencode.desktop"},
    {"workbuddy", "com.workbuddy.workbuddy"},
    {"virare", "com.anthropic.claudefordesktop"},
    {"claudechat", "com.anthropic.claudefordesktop"},
}};

/// The agents' desktop applications and their names.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> nativeAppBundles{{
    {"com.openai.codex", "Codex"},
    {"com.todesktop.230313mzl4w4u92", "Cursor"},
    {"com.trae.app", "Trae"},
    {"com.qoder.ide", "Qoder"},
    {"com.factory.app", "Factory"},
    {"com.tencent.codebuddy", "CodeBuddy"},
    {"com.tencent.codebuddy.cn", "CodyBuddyCN"},
    {"com.stepfun.app", "StepFun"},
    {"ai.opencode.desktop", "OpenCode"},
    {"com.workbuddy.workbuddy", "WorkBuddy"},
    {"com.anthropic.claudefordesktop", "Claude"},
}};

inline constexpr std::string_view claudeDesktopBundleId = "com.anthropic.claudefordesktop";
inline constexpr std::string_view codexDesktopBundleId = "com.openai.codex";

/// For a local Codex card whose thread the background daemon runs and that knows no terminal: a copy whose
/// terminal fields come from the terminal Codex that shows the thread; else the failure that says why none
/// is found.
std::expected<SessionSnapshot, JumpFailure>
codexDaemonThreadRoutedSession(const SessionSnapshot& session, const std::optional<std::string>& sessionId,
                               const RouteChoiceDesktop& desktop);
/// The card is such a card.
bool isCodexDaemonThreadWithoutTerminal(const SessionSnapshot& session);

/// For a card known only from Claude's agent list: a copy whose terminal fields come from the live witness.
std::optional<SessionSnapshot> censusRoutedSession(const SessionSnapshot& session,
                                                   const std::function<bool(const ProcessIdentity&)>& isLive);

std::optional<std::string> inheritedTerminalBundleId(const SessionSnapshot& session);
std::optional<std::string> trustedTerminalBundleId(const SessionSnapshot& session);
bool terminalAppBranchClaims(const std::optional<std::string>& trustedBundleId,
                             std::string_view resolvedTerminal);

/// The nearest regular application above the agent's process that is no known terminal or agent app.
std::optional<RunningApplication> resolveHostClient(const SessionSnapshot& session,
                                                    const RouteChoiceDesktop& desktop);

bool claudeDesktopEntrypointClaims(const SessionSnapshot& session);
bool isClaudeDesktopHostedCard(const SessionSnapshot& session);
ClaudeDesktopWitness
claudeDesktopWitness(std::optional<std::int32_t> pid, const std::function<bool(std::int32_t)>& isLive,
                     const std::set<std::int32_t>& desktopPIDs,
                     const std::function<std::optional<std::int32_t>(std::int32_t)>& parentOf, int maxHops);
std::optional<std::string> claudeDesktopHostBundleId(const SessionSnapshot& session,
                                                     ClaudeDesktopWitness witness);

/// "codex://threads/<id>" for a Codex app card with a thread id (its parent's, for a subagent).
std::optional<std::string> codexThreadURL(const SessionSnapshot& session);

/// Runs the first route that applies to the card and gives its outcome. `sessionId` is the card key;
/// `peerEnvironments` only help find herdr's socket; failures found after the return go to
/// `onDeferredFailure`, from any thread.
JumpOutcome activate(const SessionSnapshot& session, const std::optional<std::string>& sessionId,
                     const std::vector<Environment>& peerEnvironments,
                     const std::optional<std::set<std::string>>& liveSessionIDs,
                     DeferredFailure onDeferredFailure, TerminalRoutes& routes, HerdrJumpStrategy& herdr,
                     const RouteChoiceDesktop& desktop);

} // namespace TerminalActivator

} // namespace vidav
