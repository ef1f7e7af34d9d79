#include "Vidav/Platform/X11Workspace.h"

#include <algorithm>
#include <map>

namespace vidav {
namespace {

constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;

bool windowIsOnScreen(const WindowListEntry& window, std::optional<std::uint32_t> currentDesktop) {
    if (!window.viewable || window.hidden)
        return false;
    if (!window.desktop || *window.desktop == everyDesktop || !currentDesktop)
        return true;
    return *window.desktop == *currentDesktop;
}

/// The front-most window of `pid`, a normal one when it has one.
std::optional<std::uint32_t> frontWindowOf(const X11WindowSnapshot& snapshot, std::int32_t pid) {
    std::optional<std::uint32_t> any;
    for (const WindowListEntry& window : snapshot.windows) {
        if (window.ownerPid != pid || window.window == 0)
            continue;
        if (window.normalType)
            return window.window;
        if (!any)
            any = window.window;
    }
    return any;
}

} // namespace

std::unique_ptr<X11Workspace> X11Workspace::connect(const char* display) {
    auto list = X11WindowList::connect(display);
    if (!list)
        return nullptr;
    return std::make_unique<X11Workspace>(std::move(list));
}

X11Workspace::X11Workspace(std::unique_ptr<X11WindowList> list) : list_(std::move(list)) {
    list_->watchClientList();
}

std::vector<RunningApplication> X11Workspace::applicationsIn(const X11WindowSnapshot& snapshot) {
    std::vector<RunningApplication> applications;
    std::map<std::int32_t, std::size_t> indexOf;
    std::map<std::int32_t, bool> allHidden;
    for (const WindowListEntry& window : snapshot.windows) {
        if (!window.ownerPid || *window.ownerPid < 1)
            continue;
        const auto pid = static_cast<std::int32_t>(*window.ownerPid);
        auto [at, added] = indexOf.try_emplace(pid, applications.size());
        if (added) {
            applications.push_back(RunningApplication{.pid = pid});
            allHidden[pid] = true;
        }
        RunningApplication& application = applications[at->second];
        if (application.bundleIdentifier.empty() && window.applicationClass)
            application.bundleIdentifier = application.localizedName = *window.applicationClass;
        application.regular = application.regular || window.normalType;
        allHidden[pid] = allHidden[pid] && window.hidden;
    }
    for (RunningApplication& application : applications)
        application.hidden = allHidden[application.pid];
    return applications;
}

std::vector<WorkspaceWindow> X11Workspace::windowsIn(const X11WindowSnapshot& snapshot) {
    std::vector<WorkspaceWindow> windows;
    for (const WindowListEntry& window : snapshot.windows) {
        if (!window.ownerPid)
            continue;
        windows.push_back({static_cast<std::int32_t>(*window.ownerPid), window.normalType,
                           windowIsOnScreen(window, snapshot.currentDesktop)});
    }
    return windows;
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    const auto snapshot = list_->query(true);
    return snapshot ? applicationsIn(*snapshot) : std::vector<RunningApplication>{};
}

std::optional<std::int32_t> X11Workspace::frontmostApplicationPid() {
    const auto snapshot = list_->query(true);
    if (!snapshot || !snapshot->activePid)
        return std::nullopt;
    return static_cast<std::int32_t>(*snapshot->activePid);
}

std::vector<WorkspaceWindow> X11Workspace::windows() {
    const auto snapshot = list_->query(true);
    return snapshot ? windowsIn(*snapshot) : std::vector<WorkspaceWindow>{};
}

bool X11Workspace::activate(std::int32_t pid) {
    const auto snapshot = list_->query(true);
    if (!snapshot)
        return false;
    const auto window = frontWindowOf(*snapshot, pid);
    return window && list_->requestActivation(*window);
}

void X11Workspace::unhide(std::int32_t pid) {
    // A minimised window comes back when it is activated; there is no separate hidden state to leave.
    activate(pid);
}

bool X11Workspace::runningApplicationsChanged() {
    const bool changed = list_->clientListChanged();
    if (!askedForChanges_) {
        askedForChanges_ = true;
        return true;
    }
    return changed;
}

} // namespace vidav
