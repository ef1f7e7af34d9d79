#include "ZovirOrez/Session/ProjectFolders.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/LRUCache.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vidav::ProjectFolders {

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

bool isMetadataDirName(std::string_view name) {
    return std::ranges::find(agentMetadataDirNames, name) != agentMetadataDirNames.end();
}

/// The path without its last component: "/a/b" gives "/a", "/a" gives "/", "a" gives "".
std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return "";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string standardized(std::string_view path, const VidavHome& home) {
    return standardizedPath(path, home.path);
}

bool isHome(std::string_view path, const VidavHome& home) {
    return standardized(path, home) == home.standardizedPath;
}

/// The home path as an encoded Cursor name begins: "/Users/me" gives "Users-me-".
std::string homePrefix(const VidavHome& home) {
    std::string_view path = home.path;
    if (path.starts_with('/'))
        path.remove_prefix(1);
    std::string prefix(path);
    std::ranges::replace(prefix, '/', '-');
    return prefix + "-";
}

std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto next = text.find(separator, start);
        pieces.emplace_back(
            text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        if (next == std::string_view::npos)
            return pieces;
        start = next + 1;
    }
}

std::string joined(const std::vector<std::string>& pieces, std::size_t from, std::size_t to, char separator) {
    std::string result;
    for (std::size_t index = from; index < to; ++index) {
        if (index > from)
            result += separator;
        result += pieces[index];
    }
    return result;
}

/// The first non-empty "/"-separated piece after Cursor's marker, with the marker's position; absent
/// without a marker.
struct EncodedName {
    std::size_t markerAt;
    std::string name; ///< empty when nothing follows the marker
};
std::optional<EncodedName> encodedCursorName(std::string_view path) {
    const auto at = path.find(cursorProjectsMarker);
    if (at == std::string_view::npos)
        return std::nullopt;
    for (const std::string& piece : splitKeepingEmpty(path.substr(at + cursorProjectsMarker.size()), '/'))
        if (!piece.empty())
            return EncodedName{at, piece};
    return EncodedName{at, ""};
}

LRUCache<std::string, std::string>& cursorLeafMemo() {
    static LRUCache<std::string, std::string> memo(cursorLeafMemoCapacity);
    return memo;
}

} // namespace

bool isUnhelpfulHookCwd(std::string_view cwd) {
    const VidavHome home = VidavHome::current();
    if (isHome(cwd, home))
        return true;
    if (!isMetadataDirName(lastPathComponent(cwd)))
        return false;
    return isHome(deletingLastPathComponent(cwd), home);
}

bool isHomeDirectoryBasename(std::string_view label, std::string_view cwd) {
    const VidavHome home = VidavHome::current();
    if (label != lastPathComponent(home.path))
        return false;
    if (isHome(cwd, home))
        return true;
    return isUnhelpfulHookCwd(cwd);
}

std::optional<std::string> computeDisplayNameLeafFromCursorProjectsPath(std::string_view path) {
    const auto encoded = encodedCursorName(path);
    if (!encoded || encoded->name.empty())
        return std::nullopt;
    const VidavHome home = VidavHome::current();
    const std::string prefix = homePrefix(home);
    std::string_view rest = encoded->name;
    if (rest.starts_with(prefix))
        rest.remove_prefix(prefix.size());
    else if (rest == std::string_view(prefix).substr(0, prefix.size() - 1))
        return std::nullopt;
    if (rest.empty())
        return std::nullopt;

    const std::vector<std::string> pieces = splitKeepingEmpty(rest, '-');
    const std::size_t count = pieces.size();
    for (std::size_t k = count; k-- > 0;) {
        const std::string candidate = joined(pieces, k, count, '-');
        if (candidate.empty())
            continue;
        if (k == 0)
            return candidate;
        const std::string probe = home.path + "/" + joined(pieces, 0, k, '/') + "/" + candidate;
        std::error_code error;
        if (std::filesystem::exists(probe, error))
            return candidate;
    }
    return pieces.back();
}

std::optional<std::string> displayNameLeafFromCursorProjectsPath(std::string_view path) {
    const std::string key(path);
    if (auto cached = cursorLeafMemo().get(key))
        return cached->empty() ? std::nullopt : std::optional<std::string>(std::move(*cached));
    auto computed = computeDisplayNameLeafFromCursorProjectsPath(path);
    cursorLeafMemo().put(key, computed.value_or(""));
    return computed;
}

void clearCursorLeafMemo() {
    cursorLeafMemo().clear();
}

std::optional<std::string> peelEncodedProjectTailBeforeMetadataDir(std::string_view encoded) {
    const std::string prefix = homePrefix(VidavHome::current());
    if (encoded.starts_with(prefix))
        encoded.remove_prefix(prefix.size());
    const std::vector<std::string> pieces = splitKeepingEmpty(encoded, '-');
    if (pieces.size() < 2)
        return std::nullopt;
    const std::string& beforeLast = pieces[pieces.size() - 2];
    if (isMetadataDirName(pieces.back()) && !beforeLast.empty())
        return beforeLast;
    return std::nullopt;
}

std::optional<std::string> peelProjectNameBeforeMetadataDir(std::string_view cwd, std::string_view leaf) {
    if (!isMetadataDirName(leaf))
        return std::nullopt;
    if (const auto encoded = encodedCursorName(cwd))
        if (auto peeled = peelEncodedProjectTailBeforeMetadataDir(encoded->name))
            return peeled;
    const std::string parent = deletingLastPathComponent(cwd);
    const std::string parentName = lastPathComponent(parent);
    if (parentName.empty() || parentName == "/")
        return std::nullopt;
    if (isHome(parent, VidavHome::current()))
        return std::nullopt;
    // A dash in the parent's name may be a decoded separator rather than the project's own name.
    if (parentName.find('-') == std::string::npos || parentName.starts_with('.'))
        return parentName;
    return std::nullopt;
}

std::optional<std::string> projectFolderLabel(std::optional<std::string_view> cwd) {
    if (!cwd || cwd->empty())
        return std::nullopt;
    std::string leaf = displayNameLeafFromCursorProjectsPath(*cwd).value_or(lastPathComponent(*cwd));
    if (leaf.empty() || leaf == "/")
        return std::nullopt;
    if (isMetadataDirName(leaf)) {
        if (auto peeled = peelProjectNameBeforeMetadataDir(*cwd, leaf))
            leaf = std::move(*peeled);
        else if (isUnhelpfulHookCwd(*cwd))
            return std::nullopt;
    }
    if (isHome(*cwd, VidavHome::current()))
        return std::nullopt;
    if (isHomeDirectoryBasename(leaf, *cwd))
        return std::nullopt;
    const auto length = characterCount(leaf);
    if (length && *length <= 7)
        return leaf;
    if (!isAllNumberCharacters(leaf))
        return leaf;
    // A numbered run folder: the folder that holds the runs names the project.
    const std::string parent = deletingLastPathComponent(*cwd);
    const std::string parentName = lastPathComponent(parent);
    if (!parentName.empty() && parentName != "/" && !isHomeDirectoryBasename(parentName, parent))
        return parentName;
    return leaf;
}

std::optional<std::string> projectFolderPath(std::optional<std::string_view> cwd) {
    if (!cwd)
        return std::nullopt;
    const auto label = projectFolderLabel(cwd);
    if (!label)
        return std::nullopt;
    if (displayNameLeafFromCursorProjectsPath(*cwd))
        if (const auto encoded = encodedCursorName(*cwd); encoded && !encoded->name.empty())
            return std::string(cwd->substr(0, encoded->markerAt + cursorProjectsMarker.size())) +
                   encoded->name;
    const std::string path = standardized(*cwd, VidavHome::current());
    if (lastPathComponent(path) == *label)
        return path;
    const std::string parent = deletingLastPathComponent(path);
    if (lastPathComponent(parent) == *label)
        return parent;
    return std::nullopt;
}

} // namespace vidav::ProjectFolders
