#include "ZovirOrez/AgentFiles/CodexConfigFile.h"

#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace vidav::CodexConfigFile {

namespace fs = std::filesystem;

std::mutex& persistenceLock() {
    static std::mutex lock;
    return lock;
}

namespace {

ReadError unsupported(std::string message) {
    return {ReadError::Kind::unsupported, std::move(message)};
}

// The path with symbolic links resolved; for a missing file, its folder resolved and its name kept.
std::string resolvedPath(const std::string& logical) {
    if (char* real = ::realpath(logical.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(logical), error);
    return error ? logical : resolved.string();
}

bool sameTime(const std::optional<timespec>& a, const std::optional<timespec>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec);
}

} // namespace

std::expected<ApprovalFile, ReadError> readApprovalFile(const std::string& path, bool allowMissing) {
    ApprovalFile file;
    file.logical = fs::path(path).lexically_normal().string();
    file.resolved = resolvedPath(file.logical);
    auto state = AgentFile::readState(file.resolved, kMaxApprovalFileBytes);
    if (!state) {
        const bool platform = state.error().message.starts_with("cannot ");
        return std::unexpected(ReadError{platform ? ReadError::Kind::platform : ReadError::Kind::unsupported,
                                         state.error().message});
    }
    if (!state->bytes) {
        if (!allowMissing)
            return std::unexpected(unsupported(path + " does not exist"));
        struct stat link {};
        // A link whose target is gone: writing would create a file the link may not mean.
        if (::lstat(file.logical.c_str(), &link) == 0)
            return std::unexpected(unsupported(path + " is a dangling link"));
        return file;
    }
    if (!isValidUTF8(*state->bytes))
        return std::unexpected(unsupported(path + " is not UTF-8 text"));
    file.text = *state->bytes;
    file.data = std::move(state->bytes);
    file.permissions = state->mode;
    file.inode = static_cast<std::uint64_t>(state->inode);
    file.modified = state->modified;
    return file;
}

bool stillMatches(const ApprovalFile& file) {
    const auto now = readApprovalFile(file.logical, !file.data);
    return now && now->resolved == file.resolved && now->data == file.data && now->inode == file.inode &&
           now->permissions == file.permissions && sameTime(now->modified, file.modified);
}

bool replaceApprovalFile(const ApprovalFile& file, const std::string& text) {
    if (!stillMatches(file))
        return false;
    if (file.data == text)
        return true;
    // A missing file that stays missing writes nothing and is no failure.
    if (!file.data && text.empty())
        return true;
    const auto placed = AgentFile::placeBeside(file.resolved, text, static_cast<mode_t>(file.permissions),
                                               file.existed(), [&file] { return stillMatches(file); });
    return placed.has_value();
}

} // namespace vidav::CodexConfigFile
