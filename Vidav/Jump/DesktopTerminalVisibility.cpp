#include "Vidav/Jump/DesktopTerminalVisibility.h"

#include "Vidav/Jump/HostResolution.h"
#include "Vidav/Platform/X11Workspace.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>

namespace vidav {

namespace {

constexpr double probeTimeoutSeconds = 5.0;

std::string removingAll(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part))
        text.erase(at, part.size());
    return text;
}

/// An empty text is contained in nothing and contains nothing.
bool contains(const std::string& text, const std::string& part) {
    return !text.empty() && !part.empty() && text.find(part) != std::string::npos;
}

} // namespace

DesktopTerminalVisibility::DesktopTerminalVisibility(Workspace& workspace, ToolSearch tools)
    : workspace_(workspace), tools_(std::move(tools)) {}

std::shared_ptr<DesktopTerminalVisibility> DesktopTerminalVisibility::connect() {
    auto workspace = X11Workspace::connect();
    if (!workspace)
        return nullptr;
    auto visibility = std::make_shared<DesktopTerminalVisibility>(*workspace, ToolSearch::system());
    visibility->ownWorkspace_ = std::move(workspace);
    return visibility;
}

std::optional<RunningApplication> DesktopTerminalVisibility::frontApplication() {
    const std::lock_guard lock(workspaceMutex_);
    const auto front = workspace_.frontmostApplicationPid();
    if (!front)
        return std::nullopt;
    for (auto& application : workspace_.runningApplications())
        if (application.pid == *front)
            return application;
    return RunningApplication{.pid = *front};
}

bool DesktopTerminalVisibility::frontOwnsTheCardsTerminal(const SessionSnapshot& card,
                                                          std::int32_t frontPid) {
    std::vector<RunningApplication> running;
    {
        const std::lock_guard lock(workspaceMutex_);
        running = workspace_.runningApplications();
    }
    const auto& tty = card.tmuxPane && !card.tmuxPane->empty() ? card.tmuxClientTty : card.ttyPath;
    if (tty)
        if (const auto owner = windowOwnerOfTty(*tty, running, HostResolution::liveParentPID))
            return owner->pid == frontPid;
    std::set<std::int32_t> visited;
    std::optional<std::int32_t> pid = card.cliPid;
    for (int step = 0; pid && *pid >= 2 && step < 32 && visited.insert(*pid).second; ++step) {
        if (std::ranges::any_of(running, [&](const RunningApplication& app) { return app.pid == *pid; }))
            return *pid == frontPid;
        pid = HostResolution::liveParentPID(*pid);
    }
    return false;
}

bool DesktopTerminalVisibility::isTerminalFrontmostForSession(const SessionSnapshot& card) {
    const auto front = frontApplication();
    if (!front)
        return false;
    return frontOwnsTheCardsTerminal(card, front->pid) ||
           isTerminalFrontmost(card, front->bundleIdentifier, front->localizedName);
}

bool DesktopTerminalVisibility::isTerminalFrontmost(const SessionSnapshot& card,
                                                    const std::optional<std::string>& frontBundleId,
                                                    const std::optional<std::string>& frontName) {
    const std::string front = lowercased(frontBundleId.value_or(""));
    if (const std::string bundle = lowercased(card.termBundleId.value_or("")); !bundle.empty())
        return bundle == front;
    if (!card.termApp)
        return false;
    const std::string name = removingAll(lowercased(frontName.value_or("")), ".app");
    const std::string app = removingAll(removingAll(lowercased(*card.termApp), ".app"), "apple_");
    return contains(name, app) || contains(app, name) || contains(front, app);
}

bool DesktopTerminalVisibility::isSessionTabVisible(const SessionSnapshot& card) {
    if (!isTerminalFrontmostForSession(card))
        return false;
    if (card.isNativeAppMode() || card.isIDETerminal())
        return true;
    if (card.tmuxPane && !card.tmuxPane->empty())
        return isTmuxPaneActive(*card.tmuxPane, card.tmuxEnv);
    return false;
}

bool DesktopTerminalVisibility::isTmuxPaneActive(const std::string& pane,
                                                 const std::optional<std::string>& tmuxEnv) const {
    const auto tmux = tools_.findBinary("tmux");
    if (!tmux)
        return false;
    // The card's own server: the default one may be another user's session altogether.
    const auto environment = tmuxProcessEnv(tmuxEnv);
    const auto shown =
        ProcessRunner::run(*tmux, {"display-message", "-p", "#{session_name}:#{window_index}.#{pane_index}"},
                           environment, probeTimeoutSeconds);
    const std::string active = shown ? trimmed(*shown) : std::string();
    if (active.empty())
        return false;
    const auto listed = ProcessRunner::run(
        *tmux, {"list-panes", "-a", "-F", "#{pane_id} #{session_name}:#{window_index}.#{pane_index}"},
        environment, probeTimeoutSeconds);
    if (listed) {
        std::string_view rest(*listed);
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
            const auto space = line.find(' ');
            if (space == std::string_view::npos)
                continue;
            if (line.substr(0, space) == pane)
                return line.substr(space + 1) == active;
        }
    }
    return pane == active;
}

bool DesktopTerminalVisibility::isJumpDestinationFrontmostForSession(const SessionSnapshot& card) {
    const auto front = frontApplication();
    if (!front)
        return false;
    if (frontOwnsTheCardsTerminal(card, front->pid) ||
        isTerminalFrontmost(card, front->bundleIdentifier, front->localizedName))
        return true;
    if ((card.termBundleId && !card.termBundleId->empty()) || card.termApp)
        return false;
    for (const auto& [source, bundleId] : TerminalActivator::sourceToNativeAppBundleId)
        if (source == card.source)
            return lowercased(front->bundleIdentifier) == lowercased(bundleId);
    return false;
}

std::optional<std::string> DesktopTerminalVisibility::frontmostApplicationId() {
    const auto front = frontApplication();
    if (!front || front->bundleIdentifier.empty())
        return std::nullopt;
    return front->bundleIdentifier;
}

} // namespace vidav
