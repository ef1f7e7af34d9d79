#include "ZovirOrez/SessionFacts/GitBranchReader.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace vidav::GitBranchReader {
namespace {

/// HEAD and ".git" files hold one line; anything much larger is not one.
constexpr std::size_t repositoryFileLimit = 64 * 1024;

constexpr std::string_view refPrefix = "ref: ";
constexpr std::string_view branchPrefix = "refs/heads/";
constexpr std::string_view gitdirPrefix = "gitdir:";

std::optional<std::string> headOf(const std::string& gitFolder) {
    const auto contents = readSmallRegularFile(gitFolder + "/HEAD", repositoryFileLimit);
    if (!contents || !isValidUTF8(*contents))
        return std::nullopt;
    return parseHEAD(*contents);
}

std::string standardizedFolder(std::string_view path) {
    return standardizedPath(path, VidavHome::current().standardizedPath);
}

/// The folder above `folder`, lexically; `folder` itself at the root.
std::string parentFolderOf(const std::string& folder) {
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

} // namespace

std::optional<GitBranchInfo> read(const std::string& cwd) {
    std::string folder = standardizedFolder(cwd);
    for (std::size_t searched = 0; searched < searchedFolders; ++searched) {
        const std::string dotGit = (folder == "/" ? std::string() : folder) + "/.git";
        struct stat status {};
        if (::stat(dotGit.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                auto branch = headOf(dotGit);
                if (!branch)
                    return std::nullopt;
                return GitBranchInfo{std::move(*branch), false};
            }
            const auto pointer = readSmallRegularFile(dotGit, repositoryFileLimit);
            if (!pointer || !isValidUTF8(*pointer))
                return std::nullopt;
            const auto gitFolder = parseGitdirPointer(*pointer, folder);
            if (!gitFolder)
                return std::nullopt;
            auto branch = headOf(*gitFolder);
            if (!branch)
                return std::nullopt;
            return GitBranchInfo{std::move(*branch),
                                 gitFolder->find("/.git/worktrees/") != std::string::npos};
        }
        const std::string parent = parentFolderOf(folder);
        if (parent.empty() || parent == folder)
            return std::nullopt;
        folder = parent;
    }
    return std::nullopt;
}

std::optional<std::string> parseHEAD(std::string_view contents) {
    const std::string text = trimmed(contents);
    if (text.empty())
        return std::nullopt;
    if (text.starts_with(refPrefix)) {
        std::string ref = text.substr(refPrefix.size());
        if (ref.starts_with(branchPrefix))
            ref.erase(0, branchPrefix.size());
        if (ref.empty())
            return std::nullopt;
        return ref;
    }
    if (text.size() < abbreviatedCommitLength || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    return text.substr(0, abbreviatedCommitLength);
}

std::optional<std::string> parseGitdirPointer(std::string_view contents, const std::string& folder) {
    const std::string text = trimmed(contents);
    if (!text.starts_with(gitdirPrefix))
        return std::nullopt;
    const std::string_view path = trimmedSpacesAndTabs(std::string_view(text).substr(gitdirPrefix.size()));
    if (path.empty())
        return std::nullopt;
    if (path.front() == '/')
        return standardizedFolder(path);
    return standardizedFolder(folder + "/" + std::string(path));
}

} // namespace vidav::GitBranchReader
