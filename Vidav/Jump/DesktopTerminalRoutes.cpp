#include "Vidav/Jump/DesktopTerminalRoutes.h"

#include "Vidav/Jump/HostResolution.h"
#include "Vidav/Jump/TerminalActivator.h"
#include "Vidav/Jump/TerminalCommandValues.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/ThreadSignalStack.h"
#include "ZovirOrez/Warp/WarpPaneResolver.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vidav {
namespace desktopRoutes {

constexpr double toolTimeout = 10;
/// The route that raises whichever window shows the card's terminal device.
constexpr std::string_view ttyWindowRoute = "tty-window";

const Logger& routesLog() {
    static const Logger logger("Jump");
    return logger;
}

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

std::optional<long long> wholeNumber(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<long long> integerMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = jsonMember(object, key);
    if (!member || !member->is_number_integer())
        return std::nullopt;
    return member->get<long long>();
}

std::optional<std::string> textMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = jsonMember(object, key);
    if (!member || !member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

std::vector<JSONValue> listedObjects(const std::optional<std::string>& output, bool acceptObjectOfLists) {
    std::vector<JSONValue> objects;
    if (!output)
        return objects;
    const auto parsed = parseJSON(*output);
    if (!parsed)
        return objects;
    const auto take = [&](const JSONValue& list) {
        for (const JSONValue& item : list)
            if (item.is_object())
                objects.push_back(item);
    };
    if (parsed->is_array())
        take(*parsed);
    else if (acceptObjectOfLists && parsed->is_object())
        for (const auto& [key, value] : parsed->items())
            if (value.is_array())
                take(value);
    return objects;
}

std::string weztermCwdPath(std::string_view cwd) {
    constexpr std::string_view scheme = "file://";
    if (!cwd.starts_with(scheme))
        return std::string(cwd);
    cwd.remove_prefix(scheme.size());
    const auto slash = cwd.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(cwd.substr(slash));
}

std::vector<std::string> kittyRemote(const SessionSnapshot& session) {
    std::vector<std::string> remote{"@"};
    const auto listened = session.capturedEnvironment.find("KITTY_LISTEN_ON");
    if (listened == session.capturedEnvironment.end() || listened->second.empty())
        return remote;
    if (const auto address = TerminalCommandValues::kittyAddress(listened->second))
        remote.insert(remote.end(), {"--to", *address});
    else
        routesLog().info("kitty address " + listened->second + " is no Unix socket; not used");
    return remote;
}

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct TtyProcess {
    std::int32_t pid = 0;
    std::int32_t session = 0;
};

/// Processes whose controlling terminal is the device `rdev`, from /proc/<pid>/stat.
std::vector<TtyProcess> processesOnTerminal(dev_t rdev) {
    std::vector<TtyProcess> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        const auto pid = wholeNumber(name);
        if (!pid)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name sits in parentheses and may hold anything; the fields after its last ")" are
        // state, ppid, pgrp, session, tty_nr.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        long long parent = 0, group = 0, session = 0, tty = 0;
        if (!(fields >> state >> parent >> group >> session >> tty))
            continue;
        if (static_cast<dev_t>(tty) == rdev)
            found.push_back({static_cast<std::int32_t>(*pid), static_cast<std::int32_t>(session)});
    }
    return found;
}

} // namespace desktopRoutes

using namespace desktopRoutes;

ToolSearch ToolSearch::system() {
    ToolSearch search;
    std::istringstream path(fromEnvironment("PATH"));
    for (std::string folder; std::getline(path, folder, ':');)
        if (!folder.empty())
            search.laterFolders.push_back(folder);
    if (const std::string home = fromEnvironment("HOME"); !home.empty()) {
        search.laterFolders.push_back(home + "/.local/bin");
        search.laterFolders.push_back(home + "/.cargo/bin");
    }
    return search;
}

std::optional<std::string> ToolSearch::findBinary(std::string_view name,
                                                  const std::vector<std::string>& extraPaths) const {
    std::vector<std::string> candidates;
    for (const std::string& folder : standardFolders)
        candidates.push_back(folder + "/" + std::string(name));
    candidates.insert(candidates.end(), extraPaths.begin(), extraPaths.end());
    for (const std::string& folder : laterFolders)
        candidates.push_back(folder + "/" + std::string(name));
    for (const std::string& candidate : candidates) {
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::optional<Environment> tmuxProcessEnv(const std::optional<std::string>& tmuxValue) {
    if (!tmuxValue)
        return std::nullopt;
    std::string value = trimmed(*tmuxValue);
    if (value.empty())
        return std::nullopt;
    return Environment{{"TMUX", std::move(value)}};
}

std::optional<long long> parseZellijPaneId(std::string_view text) {
    if (text.starts_with('-'))
        return wholeNumber(text.substr(1)).transform([](long long value) { return -value; });
    if (auto number = wholeNumber(text))
        return number;
    constexpr std::string_view prefix = "terminal_";
    if (text.starts_with(prefix) && !text.substr(prefix.size()).starts_with('+'))
        return wholeNumber(text.substr(prefix.size()));
    return std::nullopt;
}

std::optional<RunningApplication>
windowOwnerOfTty(const std::string& ttyPath, const std::vector<RunningApplication>& running,
                 const std::function<std::optional<std::int32_t>(std::int32_t)>& parentOf) {
    struct stat info {};
    if (ttyPath.empty() || ::stat(ttyPath.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    const auto processes = processesOnTerminal(info.st_rdev);
    // The session leader is what the terminal started (the shell); any process of the session leads up to it.
    const auto leader = std::ranges::find_if(
        processes, [](const TtyProcess& process) { return process.pid == process.session; });
    std::optional<std::int32_t> pid;
    if (leader != processes.end())
        pid = leader->pid;
    else if (!processes.empty())
        pid = processes.front().pid;
    std::set<std::int32_t> visited;
    for (int step = 0; pid && *pid >= 2 && step < 32 && visited.insert(*pid).second; ++step) {
        const auto owner = std::ranges::find_if(
            running, [&](const RunningApplication& application) { return application.pid == *pid; });
        if (owner != running.end())
            return *owner;
        pid = parentOf(*pid);
    }
    return std::nullopt;
}

DesktopTerminalRoutes::DesktopTerminalRoutes(Workspace& workspace, ToolSearch tools, Worker worker,
                                             std::string home)
    : workspace_(workspace), tools_(std::move(tools)), worker_(std::move(worker)), home_(std::move(home)) {}

DesktopTerminalRoutes::DesktopTerminalRoutes(Workspace& workspace)
    : DesktopTerminalRoutes(
          workspace, ToolSearch::system(),
          [](std::function<void()> block) {
              std::thread([block = std::move(block)] {
                  const ThreadSignalStack signalStack;
                  block();
              }).detach();
          },
          fromEnvironment("HOME")) {}

void DesktopTerminalRoutes::activateByBundleId(const std::string& bundleId) {
    TerminalActivator::activateByBundleId(workspace_, bundleId);
}

void DesktopTerminalRoutes::activateApplication(const RunningApplication& application) {
    if (application.hidden)
        workspace_.unhide(application.pid);
    workspace_.activate(application.pid);
}

bool DesktopTerminalRoutes::bringToFront(const std::string& name) {
    return TerminalActivator::bringToFront(workspace_, name);
}

JumpOutcome DesktopTerminalRoutes::raiseHerdrHost(bool daemonIsDetached,
                                                  std::optional<std::int32_t> agentPID) {
    return HostResolution::raiseHerdrHost(workspace_, daemonIsDetached, agentPID);
}

bool DesktopTerminalRoutes::openURL(const std::string&) {
    // The Codex desktop app and its address scheme do not exist here.
    return false;
}

void DesktopTerminalRoutes::activateIDEWindow(const std::string& bundleId, const std::optional<std::string>&,
                                              DeferredFailure) {
    // No window can be picked by its title here without System Events: the application comes forward.
    activateByBundleId(bundleId);
}

std::optional<std::string>
DesktopTerminalRoutes::resolveZellijParentBundleId(const std::optional<std::string>& preferred) {
    static constexpr std::array<std::string_view, 8> parents{
        TerminalActivator::knownTerminals[1].bundleIdentifier,
        "com.googlecode.iterm2",
        TerminalActivator::knownTerminals[3].bundleIdentifier,
        TerminalActivator::knownTerminals[4].bundleIdentifier,
        TerminalActivator::knownTerminals[5].bundleIdentifier,
        "dev.warp.Warp-Stable",
        "com.apple.Terminal",
        "com.cmuxterm.app"};
    const auto running = workspace_.runningApplications();
    const auto runs = [&](std::string_view id) {
        return std::ranges::any_of(running,
                                   [&](const RunningApplication& app) { return app.bundleIdentifier == id; });
    };
    if (present(preferred) && std::ranges::find(parents, *preferred) != parents.end() && runs(*preferred))
        return preferred;
    for (std::string_view id : parents)
        if (runs(id))
            return std::string(id);
    return std::nullopt;
}

void DesktopTerminalRoutes::activateZellij(const std::string& paneId,
                                           const std::optional<std::string>& sessionName,
                                           const std::optional<std::string>& preferredParentBundleId) {
    if (const auto parent = resolveZellijParentBundleId(preferredParentBundleId))
        activateByBundleId(*parent);
    const auto zellij = tools_.findBinary("zellij", {home_ + "/.local/bin/zellij"});
    const auto pane = parseZellijPaneId(paneId);
    if (!zellij || !pane)
        return;
    std::vector<std::string> session;
    if (present(sessionName)) {
        const auto name = TerminalCommandValues::zellijSessionName(*sessionName);
        if (!name) {
            routesLog().info("zellij session name " + *sessionName + " is not one; not sent to zellij");
            return;
        }
        session = {"--session", *name};
    }
    worker_([zellij = *zellij, pane = *pane, session] {
        auto listArguments = session;
        listArguments.insert(listArguments.end(), {"action", "list-panes", "--json", "--tab"});
        const auto panes =
            listedObjects(ProcessRunner::run(zellij, listArguments, std::nullopt, toolTimeout), true);
        const auto found = std::ranges::find_if(
            panes, [&](const JSONValue& item) { return integerMember(item, "id") == pane; });
        if (found == panes.end())
            return;
        const auto position = integerMember(*found, "tab_position");
        if (!position)
            return;
        auto goArguments = session;
        goArguments.insert(goArguments.end(), {"action", "go-to-tab", std::to_string(*position + 1)});
        (void)ProcessRunner::run(zellij, goArguments, std::nullopt, toolTimeout);
    });
}

void DesktopTerminalRoutes::activateTmux(const std::string& pane, const std::optional<std::string>& tmuxEnv,
                                         DeferredFailure onFailure) {
    const auto target = TerminalCommandValues::tmuxPaneTarget(pane);
    if (!target) {
        // A session or window name in its place would select whatever it names.
        routesLog().info("tmux pane " + pane + " is no pane id; not sent to tmux");
        if (onFailure)
            onFailure(JumpFailure::paneNotFound(""));
        return;
    }
    const auto tmux = tools_.findBinary("tmux");
    if (!tmux)
        return;
    worker_([tmux = *tmux, pane = *target, environment = tmuxProcessEnv(tmuxEnv),
             onFailure = std::move(onFailure)] {
        // Each step on its own: a client that cannot switch still gets its window and pane selected.
        bool selected = false;
        for (const char* step : {"switch-client", "select-window", "select-pane"})
            selected = ProcessRunner::run(tmux, {step, "-t", pane}, environment, toolTimeout).has_value();
        if (selected || !onFailure)
            return;
        // The pane could not be selected: the jump reached nothing, whatever the terminal route raises
        // next. A server that still answers no longer has the pane; one that does not is gone.
        const bool serverAnswers =
            ProcessRunner::run(tmux, {"list-sessions", "-F", "#{session_id}"}, environment, toolTimeout)
                .has_value();
        onFailure(serverAnswers ? JumpFailure::paneNotFound(pane)
                                : JumpFailure::multiplexerUnreachable("tmux"));
    });
}

void DesktopTerminalRoutes::activateCmux(const std::optional<std::string>&,
                                         const std::optional<std::string>&) {
    activateByBundleId("com.cmuxterm.app");
}

void DesktopTerminalRoutes::activateITerm(const std::string&, DeferredFailure) {
    bringToFront("iTerm2");
}

void DesktopTerminalRoutes::activateITermByTtyOrCwd(const std::optional<std::string>& tty,
                                                    const std::optional<std::string>&, DeferredFailure) {
    raiseOwnerOfTtyOr(tty, "iTerm2");
}

void DesktopTerminalRoutes::activateGhostty(const SessionSnapshot&, const std::optional<std::string>& tty,
                                            const std::optional<std::string>&, DeferredFailure) {
    raiseOwnerOfTtyOr(tty, "Ghostty");
}

bool DesktopTerminalRoutes::raiseOwnerOfTty(const std::optional<std::string>& tty) {
    if (!tty)
        return false;
    const auto owner =
        windowOwnerOfTty(*tty, workspace_.runningApplications(), HostResolution::liveParentPID);
    if (owner)
        activateApplication(*owner);
    return owner.has_value();
}

void DesktopTerminalRoutes::raiseOwnerOfTtyOr(const std::optional<std::string>& tty,
                                              const std::string& name) {
    if (!raiseOwnerOfTty(tty))
        (void)bringToFront(name);
}

JumpOutcome DesktopTerminalRoutes::activateTerminalApp(const std::optional<std::string>& ttyPath,
                                                       const std::optional<std::string>&) {
    // No Terminal.app here: the card lands here when no known terminal shows its device, so the terminal is
    // whichever window shows it. Raising some other terminal by name would land the user elsewhere.
    if (raiseOwnerOfTty(ttyPath))
        return JumpOutcome::succeeded(std::string(ttyWindowRoute));
    // Without a device there was nothing to look for (a multiplexer's jump asks with none once its pane is
    // focused): only a device no window shows is worth a line.
    if (present(ttyPath))
        routesLog().info("tty window: no window shows " + *ttyPath);
    return JumpOutcome::failed(JumpFailure::noForegroundClient());
}

void DesktopTerminalRoutes::activateWeztermFamily(const WeztermFamily& family,
                                                  const std::optional<std::string>& ttyPath,
                                                  const std::optional<std::string>& cwd,
                                                  const std::optional<std::string>& paneId,
                                                  std::optional<std::int32_t> cliPid) {
    bringToFront(family.displayName);
    const auto tool = tools_.findBinary(family.cliName, family.bundleCandidates);
    if (!tool)
        return;
    worker_([tool = *tool, ttyPath, cwd, paneId, cliPid] {
        const auto activatePane = [&](const std::string& id) {
            return ProcessRunner::run(tool, {"cli", "activate-pane", "--pane-id", id}, std::nullopt,
                                      toolTimeout)
                .has_value();
        };
        if (const auto own = present(paneId) ? TerminalCommandValues::digitsId(*paneId) : std::nullopt;
            own && activatePane(*own))
            return;
        const auto output =
            ProcessRunner::run(tool, {"cli", "list", "--format", "json"}, std::nullopt, toolTimeout);
        const auto panes = listedObjects(output, false);
        if (panes.empty())
            return;
        std::vector<std::string> devices;
        if (cliPid)
            if (auto own = ProcessRunner::ttyForPid(*cliPid))
                devices.push_back(*own);
        if (ttyPath)
            devices.push_back(*ttyPath);
        std::optional<long long> pane;
        std::optional<long long> tab;
        const auto take = [&](const JSONValue& item) {
            pane = integerMember(item, "pane_id");
            tab = integerMember(item, "tab_id");
        };
        for (const std::string& device : devices) {
            if (device.empty() || device == "/dev/tty" || pane || tab)
                continue;
            const auto found = std::ranges::find_if(
                panes, [&](const JSONValue& item) { return textMember(item, "tty_name") == device; });
            if (found != panes.end())
                take(*found);
        }
        if (!pane && !tab && present(cwd)) {
            const auto found = std::ranges::find_if(panes, [&](const JSONValue& item) {
                const auto listed = textMember(item, "cwd");
                return listed && weztermCwdPath(*listed) == *cwd;
            });
            if (found != panes.end())
                take(*found);
        }
        if (pane)
            (void)activatePane(std::to_string(*pane));
        else if (tab)
            (void)ProcessRunner::run(tool, {"cli", "activate-tab", "--tab-id", std::to_string(*tab)},
                                     std::nullopt, toolTimeout);
    });
}

JumpOutcome DesktopTerminalRoutes::activateKitty(const SessionSnapshot& session) {
    if (present(session.kittyWindowId) && !TerminalCommandValues::kittyWindowMatch(*session.kittyWindowId)) {
        // Anything but digits would be read as more of the match ("1 or id:3" names two windows), so no
        // window of the card's is known and none is raised in its stead.
        routesLog().info("kitty: the card's window id is no window id; not sent to kitty, nothing raised");
        return JumpOutcome::failed(JumpFailure::paneNotFound(""));
    }
    bringToFront("kitty");
    // Releases without the kitten tool take the same arguments through kitty itself.
    auto tool = tools_.findBinary("kitten");
    if (!tool)
        tool = tools_.findBinary("kitty");
    if (!tool) {
        routesLog().info("kitty: neither kitten nor kitty found; its window was not picked");
        return JumpOutcome::failed(JumpFailure::helperNotFound("kitten"));
    }
    const auto command = [remote = kittyRemote(session)](std::string action, std::string match) {
        auto arguments = remote;
        arguments.insert(arguments.end(), {std::move(action), "--match", std::move(match)});
        return arguments;
    };
    if (present(session.kittyWindowId)) {
        const auto match = TerminalCommandValues::kittyWindowMatch(*session.kittyWindowId);
        worker_([tool = *tool, arguments = command("focus-window", *match)] {
            (void)ProcessRunner::run(tool, arguments, std::nullopt, toolTimeout);
        });
    } else if (present(session.cwd)) {
        worker_([tool = *tool,
                 byFolder = command("focus-tab", TerminalCommandValues::kittyFolderMatch(*session.cwd)),
                 byTitle = command("focus-tab", TerminalCommandValues::kittyTitleMatch(session.source))] {
            if (!ProcessRunner::run(tool, byFolder, std::nullopt, toolTimeout))
                (void)ProcessRunner::run(tool, byTitle, std::nullopt, toolTimeout);
        });
    }
    return JumpOutcome::succeeded("kitty");
}

std::optional<int> warpGoToTabPosition(const WarpPaneMatch& pane) {
    // A pane outside any tab of a window has no key to pick it.
    if (pane.tabCountInWindow <= 0)
        return std::nullopt;
    const int position = pane.tabIndexInWindow + 1;
    if (pane.tabIndexInWindow >= 0 && pane.tabIndexInWindow < 8)
        return position;
    // Past the eighth tab only the last one has a key of its own.
    if (position == pane.tabCountInWindow)
        return 9;
    return std::nullopt;
}

void DesktopTerminalRoutes::activateWarp(const std::optional<std::string>& cwd, DeferredFailure) {
    // Warp's window is raised by its name; nothing is launched when it does not run.
    const auto warp = TerminalActivator::runningByName(workspace_, "Warp");
    if (!warp) {
        bringToFront("Warp");
        return;
    }
    activateApplication(*warp);
    if (!present(cwd))
        return;
    // The session's tab is found in Warp's layout database and picked with Warp's go-to-tab key (Ctrl and
    // the tab's digit on Linux), typed once Warp's window is the active one. An unreadable database, no pane
    // in the folder, a pane in the active tab already or a tab beyond the keys' reach end silently.
    worker_([database = WarpPaneResolver::linuxSQLitePath(), cwd = *cwd, pid = warp->pid,
             xdotool = tools_.findBinary("xdotool")] {
        const auto panes = WarpPaneResolver(database).resolve(cwd);
        if (!panes || panes->empty() || panes->front().isActiveTab)
            return;
        const auto position = warpGoToTabPosition(panes->front());
        if (!position)
            return;
        if (!xdotool) {
            routesLog().info("Warp: xdotool not found; tab " + std::to_string(*position) + " was not picked");
            return;
        }
        (void)ProcessRunner::run(*xdotool,
                                 {"search", "--onlyvisible", "--limit", "1", "--pid", std::to_string(pid),
                                  "windowactivate", "--sync", "key", "--clearmodifiers",
                                  "ctrl+" + std::to_string(*position)},
                                 std::nullopt, toolTimeout);
    });
}

void DesktopTerminalRoutes::activateTerminalWindow(const std::string& bundleId, const std::string&,
                                                   const std::string& fallbackName, DeferredFailure) {
    const auto running = workspace_.runningApplications();
    if (std::ranges::any_of(running,
                            [&](const RunningApplication& app) { return app.bundleIdentifier == bundleId; }))
        activateByBundleId(bundleId);
    else
        bringToFront(fallbackName);
    routesLog().info("terminal window of " + bundleId + " raised without picking its window");
}

} // namespace vidav
