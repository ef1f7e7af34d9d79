#include "ZovirOrez/SessionList/PanelGrouping.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"

#include <vector>

namespace vidav {

namespace {

/// "/" stays "/"; any longer path loses every trailing "/".
std::string trimmingTrailingSlashes(std::string path) {
    while (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    return path;
}

std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        if (!part.empty())
            parts.push_back(part);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return parts;
}

/// The path with the home folder written as "~" (a home of "/" abbreviates nothing).
std::string abbreviatedWithTilde(const std::string& path, const std::string& home) {
    if (home.empty() || home == "/")
        return path;
    if (path == home)
        return "~";
    if (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/') {
        // Appended rather than `"~" + substr`, which GCC 12 at -O3 misreads as an overlapping copy.
        std::string abbreviated = "~";
        abbreviated.append(path, home.size());
        return abbreviated;
    }
    return path;
}

} // namespace

namespace PanelGrouping {

std::string trailingHeader(std::string_view bucket) {
    std::string header(noWorkspaceHeader);
    header += headerSeparator;
    header += bucket;
    return header;
}

int unrankedTailSeat(std::string_view bucket) {
    return bucket == terminalBucket ? 1 : 2;
}

std::string noPaneBucket(const SessionSnapshot& session) {
    if (isCodexAppSession(session) || isCodexManagedWorktreeSession(session))
        return std::string(codexAppBucket);
    if (session.source == "virare" || session.source == "claudechat")
        return session.sourceLabel();
    return std::string(terminalBucket);
}

bool isCodexAppSession(const SessionSnapshot& session) {
    return session.source == "codex" && session.isNativeAppMode();
}

bool isCodexManagedWorktreeSession(const SessionSnapshot& session) {
    return session.source == "codex" && isCodexManagedWorktree(session.cwd);
}

bool isCodexManagedWorktree(const std::optional<std::string>& cwd, const std::optional<std::string>& home) {
    if (!cwd || cwd->empty())
        return false;
    const auto current = VidavHome::current();
    const std::string homeRoot = trimmingTrailingSlashes(
        home ? standardizedPath(*home, current.standardizedPath) : current.standardizedPath);
    const std::string root = (homeRoot == "/" ? std::string() : homeRoot) + "/Documents/Codex";
    const std::string path = trimmingTrailingSlashes(standardizedPath(*cwd, current.standardizedPath));
    return path == root || path.starts_with(root + "/");
}

std::string canonicalFolderPath(std::string_view path) {
    return trimmingTrailingSlashes(standardizedPath(path, VidavHome::current().standardizedPath));
}

std::string qualifiedFolderLabel(std::string_view path, std::string_view leaf) {
    const auto parts = pathComponents(path);
    for (auto index = parts.size(); index-- > 0;) {
        if (parts[index] != leaf)
            continue;
        if (index == 0)
            return std::string(leaf);
        return std::string(parts[index - 1]) + "/" + std::string(leaf);
    }
    // The leaf is no component of the path: name it by the path's parent folder.
    if (parts.size() < 2)
        return std::string(leaf);
    return std::string(parts[parts.size() - 2]) + "/" + std::string(leaf);
}

std::map<std::string, std::string> folderGroupLabels(const std::map<std::string, std::string>& leafByPath) {
    std::map<std::string, std::vector<const std::string*>> pathsByLeaf;
    for (const auto& [path, leaf] : leafByPath)
        pathsByLeaf[leaf].push_back(&path);
    std::map<std::string, std::string> labels;
    std::optional<std::string> home;
    for (const auto& [leaf, paths] : pathsByLeaf) {
        if (paths.size() == 1) {
            labels.emplace(*paths.front(), leaf);
            continue;
        }
        std::map<std::string, std::vector<const std::string*>> pathsByQualified;
        for (const auto* path : paths)
            pathsByQualified[qualifiedFolderLabel(*path, leaf)].push_back(path);
        for (const auto& [qualified, sharing] : pathsByQualified) {
            if (sharing.size() == 1) {
                labels.emplace(*sharing.front(), qualified);
                continue;
            }
            if (!home)
                home = VidavHome::current().standardizedPath;
            for (const auto* path : sharing)
                labels.emplace(*path, abbreviatedWithTilde(*path, *home));
        }
    }
    return labels;
}

} // namespace PanelGrouping

std::string strippedWorkspaceLabel(std::string_view label) {
    std::string_view text = trimmedSpacesAndTabs(label);
    if (text.starts_with('~'))
        text.remove_prefix(1);
    return std::string(text);
}

std::string sessionPinKey(const std::optional<std::string>& paneName, const std::optional<std::string>& cwd,
                          const std::string& source) {
    if (paneName) {
        const auto name = trimmedSpacesAndTabs(*paneName);
        if (!name.empty())
            return std::string(name);
    }
    return source + "|" + cwd.value_or("");
}

} // namespace vidav
