// The workspace over X11 (EWMH): a running application is a process owning a managed top-level window
// (`_NET_WM_PID`), named by its WM_CLASS class; the front one owns `_NET_ACTIVE_WINDOW`; activating sends the
// window manager a `_NET_ACTIVE_WINDOW` request for its front-most window. Reads through an X11WindowList on
// a connection of its own, never Qt's, so a raise can poll it without running Qt's event loop.
#pragma once

#include "Vidav/Platform/Workspace.h"
#include "Vidav/Platform/X11WindowList.h"

#include <memory>

namespace vidav {

class X11Workspace final : public Workspace {
public:
    /// A workspace on `display` (null: $DISPLAY); null when X cannot be reached.
    [[nodiscard]] static std::unique_ptr<X11Workspace> connect(const char* display = nullptr);
    explicit X11Workspace(std::unique_ptr<X11WindowList> list);

    std::vector<RunningApplication> runningApplications() override;
    std::optional<std::int32_t> frontmostApplicationPid() override;
    std::vector<WorkspaceWindow> windows() override;
    bool activate(std::int32_t pid) override;
    void unhide(std::int32_t pid) override;
    bool runningApplicationsChanged() override;

    /// The applications of one look at the window list: owners in the order of their front-most window.
    static std::vector<RunningApplication> applicationsIn(const X11WindowSnapshot& snapshot);
    /// The windows of one look, each on screen when viewable, not minimised and on the current desktop or
    /// on all of them.
    static std::vector<WorkspaceWindow> windowsIn(const X11WindowSnapshot& snapshot);

private:
    std::unique_ptr<X11WindowList> list_;
    bool askedForChanges_ = false;
};

} // namespace vidav
