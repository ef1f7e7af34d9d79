#include "ZovirOrez/SessionList/PanelGrouping.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav::PanelGrouping {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool isCodexManagedWorktree(const std::string& cwd, const std::optional<std::string>& home) {
    if (cwd.empty())
        return false;
    const auto current = VidavHome::current();
    const std::string homePath =
        home ? standardizedPath(*home, current.standardizedPath) : current.standardizedPath;
    const std::string root = withoutTrailingSlashes(homePath) + "/Documents/Codex";
    const std::string path = withoutTrailingSlashes(standardizedPath(cwd, current.standardizedPath));
    return path == root || path.starts_with(root + "/");
}

} // namespace vidav::PanelGrouping
