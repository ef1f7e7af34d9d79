// The desktop's running applications and their windows, as the raisers and the host resolution ask for them:
// which applications run, which is in front, whether a window is on screen, and bringing one forward.
// X11Workspace answers over X11; tests give a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// A process that owns at least one managed top-level window.
struct RunningApplication {
    std::int32_t pid = 0;
    /// What the application calls itself: the class half of WM_CLASS ("XTerm", "kitty"); empty when none.
    std::string bundleIdentifier;
    std::string localizedName;
    /// It owns a normal application window (not only docks, dialogs or menus).
    bool regular = false;
    /// Every one of its windows is minimised.
    bool hidden = false;

    bool operator==(const RunningApplication&) const = default;
};

/// One managed window, as the raise checks whether its application came on screen.
struct WorkspaceWindow {
    std::int32_t ownerPid = 0;
    /// A normal application window.
    bool normal = false;
    /// Shown: mapped, not minimised, on the current desktop or on every desktop.
    bool onScreen = false;

    bool operator==(const WorkspaceWindow&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    /// The running applications, the one with the front-most window first.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    /// The pid of the application owning the active window.
    virtual std::optional<std::int32_t> frontmostApplicationPid() = 0;
    /// Every managed window, front to back.
    virtual std::vector<WorkspaceWindow> windows() = 0;
    /// Asks for the application's front-most window to become active, restoring it when minimised. Returns
    /// at once; false when the application owns no window.
    virtual bool activate(std::int32_t pid) = 0;
    /// Brings a hidden application's windows back.
    virtual void unhide(std::int32_t pid) = 0;
    /// Whether the set of running applications may have changed since the last ask; true at the first.
    virtual bool runningApplicationsChanged() = 0;
};

} // namespace vidav
