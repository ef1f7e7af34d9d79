// The jump's routes on this desktop: tmux, zellij, kitty and WezTerm through their own command-line tools,
// terminal windows raised through the workspace. Terminals that only the other desktop could script (iTerm2,
// Ghostty's and System Events' scripts, cmux, Kaku, the agents' desktop apps) are only brought forward when
// they run; Warp is raised and its tab picked by its go-to-tab key, typed through xdotool. Tool runs go to a
// worker and are never waited for.
#pragma once

#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Warp/WarpPaneMatch.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Where tools are looked for.
struct ToolSearch {
    /// The standard folders, searched before a route's own candidates.
    std::vector<std::string> standardFolders{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};
    /// Searched after a route's own candidates: PATH, ~/.local/bin and ~/.cargo/bin.
    std::vector<std::string> laterFolders;

    static ToolSearch system();
    /// The first executable file among the candidates; absent when none is.
    std::optional<std::string> findBinary(std::string_view name,
                                          const std::vector<std::string>& extraPaths = {}) const;
};

/// The environment a tmux run needs to reach the card's server: TMUX alone, and only when it is not blank.
std::optional<Environment> tmuxProcessEnv(const std::optional<std::string>& tmuxValue);

/// A zellij pane id as a number: "3", "+3" and "terminal_3" are 3.
std::optional<long long> parseZellijPaneId(std::string_view text);

/// What the routes and the visibility probes read from the tools' answers.
namespace desktopRoutes {
/// Present and not empty.
bool present(const std::optional<std::string>& text);
/// Decimal digits with an optional leading "+".
std::optional<long long> wholeNumber(std::string_view text);
std::optional<long long> integerMember(const JSONValue& object, std::string_view key);
std::optional<std::string> textMember(const JSONValue& object, std::string_view key);
/// The objects of a JSON list; for an object of lists, the objects of all of them. Anything else is empty.
std::vector<JSONValue> listedObjects(const std::optional<std::string>& output, bool acceptObjectOfLists);
/// The path of a WezTerm cwd, which WezTerm gives as "file://<host>/path".
std::string weztermCwdPath(std::string_view cwd);
/// The start of every kitty remote-control command for the card: "@", then "--to" and the address the
/// card's kitty listens on when it captured one, since asked from outside kitty that is the only way in.
std::vector<std::string> kittyRemote(const SessionSnapshot& session);
} // namespace desktopRoutes

/// The digit of Warp's go-to-tab key for the pane's tab: its position from 1 to 8, or 9 for the window's
/// last tab; absent for a tab past the eighth that is not the last, and for a pane in no tab of a window.
std::optional<int> warpGoToTabPosition(const WarpPaneMatch& pane);

/// The process that shows a terminal device: walking up from the device's session leader to the first
/// process that owns a window. `parentOf` and the process list stand in for the kernel in tests.
std::optional<RunningApplication>
windowOwnerOfTty(const std::string& ttyPath, const std::vector<RunningApplication>& running,
                 const std::function<std::optional<std::int32_t>(std::int32_t)>& parentOf);

class DesktopTerminalRoutes final : public TerminalRoutes {
public:
    /// Runs one block of tool runs away from the caller.
    using Worker = std::function<void(std::function<void()>)>;

    DesktopTerminalRoutes(Workspace& workspace, ToolSearch tools, Worker worker, std::string home);
    /// The system's tools, a detached thread per block.
    explicit DesktopTerminalRoutes(Workspace& workspace);

    void activateByBundleId(const std::string& bundleId) override;
    void activateApplication(const RunningApplication& application) override;
    bool bringToFront(const std::string& name) override;
    JumpOutcome raiseHerdrHost(bool daemonIsDetached, std::optional<std::int32_t> agentPID) override;
    bool openURL(const std::string& url) override;
    void activateIDEWindow(const std::string& bundleId, const std::optional<std::string>& cwd,
                           DeferredFailure onFailure) override;
    void activateZellij(const std::string& paneId, const std::optional<std::string>& sessionName,
                        const std::optional<std::string>& preferredParentBundleId) override;
    void activateTmux(const std::string& pane, const std::optional<std::string>& tmuxEnv,
                      DeferredFailure onFailure) override;
    void activateCmux(const std::optional<std::string>& surfaceId,
                      const std::optional<std::string>& workspaceId) override;
    void activateITerm(const std::string& sessionId, DeferredFailure onFailure) override;
    void activateITermByTtyOrCwd(const std::optional<std::string>& tty, const std::optional<std::string>& cwd,
                                 DeferredFailure onFailure) override;
    void activateGhostty(const SessionSnapshot& session, const std::optional<std::string>& tty,
                         const std::optional<std::string>& sessionId, DeferredFailure onFailure) override;
    JumpOutcome activateTerminalApp(const std::optional<std::string>& ttyPath,
                                    const std::optional<std::string>& cwd) override;
    void activateWeztermFamily(const WeztermFamily& family, const std::optional<std::string>& ttyPath,
                               const std::optional<std::string>& cwd,
                               const std::optional<std::string>& paneId,
                               std::optional<std::int32_t> cliPid) override;
    JumpOutcome activateKitty(const SessionSnapshot& session) override;
    void activateWarp(const std::optional<std::string>& cwd, DeferredFailure onFailure) override;
    void activateTerminalWindow(const std::string& bundleId, const std::string& cwd,
                                const std::string& fallbackName, DeferredFailure onFailure) override;

    /// The zellij parent terminal to raise: the preferred one when it is a known parent and runs, else the
    /// first known parent that runs.
    std::optional<std::string> resolveZellijParentBundleId(const std::optional<std::string>& preferred);

private:
    /// Raises the window showing the terminal device; false when none does.
    bool raiseOwnerOfTty(const std::optional<std::string>& tty);
    void raiseOwnerOfTtyOr(const std::optional<std::string>& tty, const std::string& name);

    Workspace& workspace_;
    ToolSearch tools_;
    Worker worker_;
    std::string home_;
};

} // namespace vidav
