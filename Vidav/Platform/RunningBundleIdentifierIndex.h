// The identifiers of the running applications, worked out again only after the desktop reports a change in
// which applications run: the sweeps that ask often pay for a walk of the window list only when it changed.
#pragma once

#include "Vidav/Platform/Workspace.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class RunningBundleIdentifierIndex {
public:
    /// An index over `workspace`, which must outlive it. Used from one thread.
    explicit RunningBundleIdentifierIndex(Workspace& workspace) : workspace_(workspace) {}

    /// The identifiers of the running applications: the last answer while the workspace reports no change.
    const std::set<std::string>& bundleIdentifiers();

    /// The non-empty identifiers of `applications`.
    static std::set<std::string> bundleIdentifiers(const std::vector<RunningApplication>& applications);

private:
    Workspace& workspace_;
    std::optional<std::set<std::string>> lastAnswer_;
};

} // namespace vidav
