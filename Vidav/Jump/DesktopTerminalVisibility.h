// Whether the terminal that shows a session is in front, and whether the session's own tab or pane is the
// one showing there, asked of this desktop: the front window's owner from the X window list (a terminal
// carries no bundle identifier here, so the owner above the card's terminal device or agent process
// stands for it) and the multiplexers' own tools. Every failure answers false.
#pragma once

#include "Vidav/Jump/DesktopTerminalRoutes.h"
#include "Vidav/Jump/TerminalVisibility.h"
#include "Vidav/Platform/Workspace.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vidav {

class DesktopTerminalVisibility final : public TerminalVisibility {
public:
    DesktopTerminalVisibility(Workspace& workspace, ToolSearch tools);
    /// Over a workspace of its own on $DISPLAY; null when X cannot be reached.
    static std::shared_ptr<DesktopTerminalVisibility> connect();

    bool isTerminalFrontmostForSession(const SessionSnapshot& card) override;
    bool isSessionTabVisible(const SessionSnapshot& card) override;
    bool isJumpDestinationFrontmostForSession(const SessionSnapshot& card) override;
    std::optional<std::string> frontmostApplicationId() override;

    /// The name rules of the frontmost test, given the front application's identifier and name: the card's
    /// terminal identifier when it has one, else its terminal name against the front one (".app" and
    /// "apple_" aside, either containing the other) or contained in the identifier.
    static bool isTerminalFrontmost(const SessionSnapshot& card,
                                    const std::optional<std::string>& frontBundleId,
                                    const std::optional<std::string>& frontName);

    /// The tmux pane (an id such as "%3", or a "session:window.pane" target) is the active one of the
    /// server the card's TMUX value names (the default server without one).
    bool isTmuxPaneActive(const std::string& pane, const std::optional<std::string>& tmuxEnv) const;
    /// The zellij pane is focused (or, where zellij says nothing of focus, active) in the session named, or
    /// in the one zellij picks without a name.
    bool isZellijPaneActive(const std::string& paneId, const std::optional<std::string>& sessionName) const;
    /// The active pane WezTerm (or Kaku, by `cliName`) lists is the card's: by pane id, else by terminal
    /// device, else by folder.
    bool isWeztermFamilyTabActive(const SessionSnapshot& card, const std::string& cliName) const;
    /// The focused window of kitty's focused tab of its focused OS window is the card's.
    bool isKittyWindowActive(const SessionSnapshot& card) const;
    /// Whether a pane in the card's folder sits in its Warp window's active tab, by Warp's database.
    static bool isWarpTabActive(const SessionSnapshot& card);

private:
    std::optional<RunningApplication> frontApplication();
    /// The window owner above the card's terminal device (the tmux client's with a tmux pane) or its agent.
    bool frontOwnsTheCardsTerminal(const SessionSnapshot& card, std::int32_t frontPid);

    std::unique_ptr<Workspace> ownWorkspace_;
    Workspace& workspace_;
    /// The questions come from several threads at once; the workspace answers one at a time.
    std::mutex workspaceMutex_;
    ToolSearch tools_;
};

} // namespace vidav
