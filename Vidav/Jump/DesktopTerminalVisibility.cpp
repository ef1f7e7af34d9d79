#include "Vidav/Jump/DesktopTerminalVisibility.h"

#include "Vidav/Jump/HostResolution.h"
#include "Vidav/Jump/TerminalCommandValues.h"
#include "Vidav/Platform/X11Workspace.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Warp/WarpPaneResolver.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>

namespace vidav {

using namespace desktopRoutes;
using TerminalActivator::kakuBundleId;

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
    if (present(card.zellijPaneId))
        return isZellijPaneActive(*card.zellijPaneId, card.zellijSessionName);
    if (present(card.tmuxPane))
        return isTmuxPaneActive(*card.tmuxPane, card.tmuxEnv);
    // iTerm2, Ghostty and Terminal.app are asked through the other desktop's scripting, which this one
    // lacks: their probes answer false. Warp's own database says which of its tabs is the active one.
    const std::string bundle = lowercased(card.termBundleId.value_or(""));
    if (contains(bundle, "iterm") || contains(bundle, "ghostty") || bundle == "com.apple.terminal")
        return false;
    if (bundle == "dev.warp.warp-stable")
        return isWarpTabActive(card);
    if (bundle == lowercased(std::string(kakuBundleId)))
        return isWeztermFamilyTabActive(card, "kaku");
    if (contains(bundle, "wezterm"))
        return isWeztermFamilyTabActive(card, "wezterm");
    if (contains(bundle, "kitty"))
        return isKittyWindowActive(card);
    if (!card.termApp)
        return false;
    const std::string app = removingAll(removingAll(lowercased(*card.termApp), ".app"), "apple_");
    if (contains(app, "iterm") || app == "ghostty")
        return false;
    if (app == "kaku")
        return isWeztermFamilyTabActive(card, "kaku");
    if (contains(app, "wez"))
        return isWeztermFamilyTabActive(card, "wezterm");
    if (contains(app, "kitty"))
        return isKittyWindowActive(card);
    if (contains(app, "warp"))
        return isWarpTabActive(card);
    return false;
}

bool DesktopTerminalVisibility::isWarpTabActive(const SessionSnapshot& card) {
    if (!present(card.cwd))
        return false;
    return WarpPaneResolver(WarpPaneResolver::linuxSQLitePath()).isActiveTab(*card.cwd).value_or(false);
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

bool DesktopTerminalVisibility::isZellijPaneActive(const std::string& paneId,
                                                   const std::optional<std::string>& sessionName) const {
    const auto zellij = tools_.findBinary("zellij");
    const auto number = parseZellijPaneId(paneId);
    if (!zellij || !number)
        return false;
    std::vector<std::string> arguments;
    if (present(sessionName)) {
        const auto name = TerminalCommandValues::zellijSessionName(*sessionName);
        if (!name)
            return false;
        arguments = {"--session", *name};
    }
    arguments.insert(arguments.end(), {"action", "list-panes", "--json", "--tab"});
    const auto panes =
        listedObjects(ProcessRunner::run(*zellij, arguments, std::nullopt, probeTimeoutSeconds), true);
    const auto pane = std::ranges::find_if(
        panes, [&](const JSONValue& item) { return integerMember(item, "id") == number; });
    if (pane == panes.end())
        return false;
    if (const JSONValue* focused = jsonMember(*pane, "is_focused"); focused && focused->is_boolean())
        return focused->get<bool>();
    const JSONValue* active = jsonMember(*pane, "is_active");
    return active && active->is_boolean() && active->get<bool>();
}

bool DesktopTerminalVisibility::isWeztermFamilyTabActive(const SessionSnapshot& card,
                                                         const std::string& cliName) const {
    const auto tool = tools_.findBinary(cliName);
    if (!tool)
        return false;
    const auto output =
        ProcessRunner::run(*tool, {"cli", "list", "--format", "json"}, std::nullopt, probeTimeoutSeconds);
    const auto panes = listedObjects(output, false);
    const auto active = std::ranges::find_if(panes, [](const JSONValue& item) {
        const JSONValue* flag = jsonMember(item, "is_active");
        return flag && flag->is_boolean() && flag->get<bool>();
    });
    if (active == panes.end())
        return false;
    if (const auto own = card.weztermPaneId ? wholeNumber(*card.weztermPaneId) : std::nullopt)
        if (const auto listed = integerMember(*active, "pane_id"))
            return *listed == *own;
    std::vector<std::string> devices;
    if (card.cliPid)
        if (auto device = ProcessRunner::ttyForPid(*card.cliPid))
            devices.push_back(std::move(*device));
    if (card.ttyPath)
        devices.push_back(*card.ttyPath);
    if (const auto device = textMember(*active, "tty_name"))
        if (std::ranges::any_of(devices, [&](const std::string& own) {
                return !own.empty() && own != "/dev/tty" && own == *device;
            }))
            return true;
    const auto folder = textMember(*active, "cwd");
    if (!present(card.cwd) || !folder)
        return false;
    // WezTerm writes the folder as a file address, with its host name between "file://" and the path.
    return *folder == *card.cwd || weztermCwdPath(*folder) == *card.cwd;
}

bool DesktopTerminalVisibility::isKittyWindowActive(const SessionSnapshot& card) const {
    // Releases without the kitten tool take the same arguments through kitty itself.
    auto tool = tools_.findBinary("kitten");
    if (!tool)
        tool = tools_.findBinary("kitty");
    if (!tool || !present(card.kittyWindowId))
        return false;
    auto arguments = kittyRemote(card);
    arguments.push_back("ls");
    const auto output = ProcessRunner::run(*tool, arguments, std::nullopt, probeTimeoutSeconds);
    const auto focused = [](const JSONValue& item) {
        const JSONValue* flag = jsonMember(item, "is_focused");
        return flag && flag->is_boolean() && flag->get<bool>();
    };
    const auto focusedIn = [&](const JSONValue& item, std::string_view key) {
        std::vector<JSONValue> found;
        if (const JSONValue* list = jsonMember(item, key); list && list->is_array())
            for (const JSONValue& each : *list)
                if (each.is_object() && focused(each))
                    found.push_back(each);
        return found;
    };
    for (const JSONValue& osWindow : listedObjects(output, false)) {
        if (!focused(osWindow))
            continue;
        for (const JSONValue& tab : focusedIn(osWindow, "tabs"))
            for (const JSONValue& window : focusedIn(tab, "windows")) {
                const auto id = integerMember(window, "id");
                return id && std::to_string(*id) == *card.kittyWindowId;
            }
    }
    return false;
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
