#include "ZovirOrez/AgentFiles/AgentFile.h"

#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <cctype>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav::AgentFile {

namespace fs = std::filesystem;

namespace {

BeforeReplace& agentFileBeforeReplaceHook() {
    static BeforeReplace hook;
    return hook;
}

constexpr std::string_view kChangedWhileWriting = "changed while being written: ";

FileError agentFileFailure(const fs::path& path, std::string_view step, int error) {
    return {std::string(step) + " " + path.string() + ": " + std::strerror(error)};
}

} // namespace

bool FileState::sameFile(const FileState& other) const {
    return bytes == other.bytes && device == other.device && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::expected<FileState, FileError> readState(const fs::path& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return FileState{};
        return std::unexpected(agentFileFailure(path, "cannot open", errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::unexpected(FileError{"not a regular file: " + path.string()});
    }
    if (static_cast<std::size_t>(status.st_size) > maxBytes) {
        ::close(fd);
        return std::unexpected(FileError{"too large: " + path.string()});
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
            if (bytes.size() <= maxBytes)
                continue;
            ::close(fd);
            return std::unexpected(FileError{"too large: " + path.string()});
        }
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        return std::unexpected(agentFileFailure(path, "cannot read", error));
    }
    ::close(fd);
    return FileState{std::move(bytes), status.st_dev, status.st_ino, status.st_mtim, status.st_mode & 07777};
}

namespace {

// The file a write must replace: the end of a chain of symbolic links (even a dangling one), else `path`.
fs::path writeTarget(const fs::path& path) {
    fs::path target = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(target, error))
            return target;
        const fs::path link = fs::read_symlink(target, error);
        if (error)
            return target;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

std::string temporaryNameBeside(const fs::path& target) {
    std::string uuid = makeUUIDString();
    std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return (target.parent_path() / (".vidav-" + uuid + ".tmp")).string();
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count > 0)
            bytes.remove_prefix(static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

void setBeforeReplace(BeforeReplace hook) {
    agentFileBeforeReplaceHook() = std::move(hook);
}

std::expected<void, FileError> placeBeside(const fs::path& target, std::string_view bytes, mode_t mode,
                                           bool replaceExisting, const std::function<bool()>& stillCurrent) {
    const std::string temporary = temporaryNameBeside(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return std::unexpected(agentFileFailure(target, "cannot create a file beside", errno));
    const auto abandon = [&](FileError error) -> std::expected<void, FileError> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };
    if (!writeAll(fd, bytes))
        return abandon(agentFileFailure(target, "cannot write beside", errno));
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return abandon(agentFileFailure(target, "cannot flush beside", errno));
    if (const BeforeReplace& hook = agentFileBeforeReplaceHook())
        hook(target);
    // The last look before the swap: another writer may have changed the file since it was read.
    if (stillCurrent && !stillCurrent())
        return abandon(FileError{std::string(kChangedWhileWriting) + target.string()});
    if (replaceExisting) {
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            return abandon(agentFileFailure(target, "cannot replace", errno));
        ::close(fd);
        // The agent reads its file at its next start: the new name must survive a crash too.
        flushFolderOf(target);
        return {};
    }
    // A link never replaces: a file created there since the last look survives.
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        return abandon(error == EEXIST ? FileError{std::string(kChangedWhileWriting) + target.string()}
                                       : agentFileFailure(target, "cannot create", error));
    }
    ::close(fd);
    ::unlink(temporary.c_str());
    flushFolderOf(target);
    return {};
}

std::expected<std::optional<std::string>, FileError> read(const fs::path& path, std::size_t maxBytes) {
    auto read = readState(path, maxBytes);
    if (!read)
        return std::unexpected(read.error());
    return std::move(read->bytes);
}

std::expected<bool, FileError> update(const fs::path& path, const Transform& transform, mode_t newFileMode) {
    const fs::path target = writeTarget(path);
    FileError lastError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto read = readState(target, kMaxFileBytes);
        if (!read)
            return std::unexpected(read.error());
        const std::optional<std::string> next = transform(read->bytes);
        if (!next || next == read->bytes)
            return false;
        const mode_t mode = read->bytes ? read->mode : newFileMode;
        auto written = placeBeside(target, *next, mode, read->bytes.has_value(), [&] {
            const auto now = readState(target, kMaxFileBytes);
            return now && now->sameFile(*read);
        });
        if (written)
            return true;
        lastError = written.error();
        if (!lastError.message.starts_with(kChangedWhileWriting))
            break;
    }
    return std::unexpected(lastError);
}

} // namespace vidav::AgentFile
