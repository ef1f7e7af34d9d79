#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include "Vidav/CodexTrust/CodexMCPApprovalDocument.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vidav::CodexPermissionRules {

namespace fs = std::filesystem;

std::string stripTomlComment(std::string_view line) {
    return std::string(TOMLLines::stripComment(line));
}

std::optional<std::vector<std::string>> tomlTableSegments(std::string_view line) {
    return TOMLLines::tableSegments(line);
}

std::optional<std::string> tomlTableName(std::string_view line) {
    return TOMLLines::tableName(line);
}

std::string tomlScalarString(std::string_view text) {
    return TOMLLines::scalarString(text);
}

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

std::string upperCaseUUID() {
    std::string uuid = makeUUIDString();
    std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return uuid;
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

bool repairOwnedOrphanMCPRules(const std::string& codexHome) {
    const std::lock_guard lock(persistenceLock());
    const std::string configPath = codexHome + "/config.toml";
    const auto file = readApprovalFile(configPath, false);
    if (!file)
        return false;
    const auto document = CodexMCPApprovalDocument::parse(file->text);
    if (!document)
        return false;
    const auto repaired = document->removingOwnedOrphans();
    if (!repaired || !CodexMCPApprovalDocument::parse(*repaired))
        return false;

    // The old bytes stay beside the file, owner-only, before anything is replaced.
    const std::string backup = file->logical + ".vidav-" + upperCaseUUID() + ".bak";
    const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    const auto dropBackup = [&backup] {
        ::unlink(backup.c_str());
        return false;
    };
    const auto emptyBackup = readApprovalFile(backup, false);
    if (!emptyBackup || !replaceApprovalFile(*emptyBackup, file->text))
        return dropBackup();
    const auto written = readApprovalFile(backup, false);
    if (!written || written->data != file->data || written->permissions != 0600)
        return dropBackup();
    if (!replaceApprovalFile(*file, *repaired))
        return dropBackup();
    return true;
}

} // namespace vidav::CodexPermissionRules
