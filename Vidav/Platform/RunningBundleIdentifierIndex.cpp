#include "Vidav/Platform/RunningBundleIdentifierIndex.h"

namespace vidav {

const std::set<std::string>& RunningBundleIdentifierIndex::bundleIdentifiers() {
    // Asked every time, so that notices are consumed and a change is never carried over to a later ask.
    const bool changed = workspace_.runningApplicationsChanged();
    if (changed || !lastAnswer_)
        lastAnswer_ = bundleIdentifiers(workspace_.runningApplications());
    return *lastAnswer_;
}

std::set<std::string>
RunningBundleIdentifierIndex::bundleIdentifiers(const std::vector<RunningApplication>& applications) {
    std::set<std::string> identifiers;
    for (const RunningApplication& application : applications)
        if (!application.bundleIdentifier.empty())
            identifiers.insert(application.bundleIdentifier);
    return identifiers;
}

} // namespace vidav
