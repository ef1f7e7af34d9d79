#include "Vidav/Shell/DesktopRunningApplications.h"

#include "Vidav/Platform/X11Workspace.h"

#include <utility>

namespace vidav {

namespace {

/// The index with the workspace it reads, which must outlive it.
struct DesktopIndex {
    std::unique_ptr<X11Workspace> workspace;
    RunningBundleIdentifierIndex index;

    explicit DesktopIndex(std::unique_ptr<X11Workspace> connected)
        : workspace(std::move(connected)), index(*workspace) {}
};

} // namespace

std::shared_ptr<RunningBundleIdentifierIndex> makeDesktopRunningApplications() {
    auto workspace = X11Workspace::connect();
    if (!workspace)
        return nullptr;
    auto desktop = std::make_shared<DesktopIndex>(std::move(workspace));
    return {desktop, &desktop->index};
}

} // namespace vidav
