#include "Vidav/Installer/AgentFile.h"

#include "ZovirOrez/Support/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav::AgentFile {

namespace fs = std::filesystem;

namespace {

struct Snapshot {
    std::optional<std::string> bytes;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    mode_t mode = 0;

    bool sameFile(const Snapshot& other) const {
        return bytes == other.bytes && device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

BeforeReplace& beforeReplaceHook() {
    static BeforeReplace hook;
    return hook;
}

constexpr std::string_view kChangedWhileWriting = "changed while being written: ";

FileError failure(const fs::path& path, std::string_view step, int error) {
    return {std::string(step) + " " + path.string() + ": " + std::strerror(error)};
}

std::expected<Snapshot, FileError> snapshot(const fs::path& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Snapshot{};
        return std::unexpected(failure(path, "cannot open", errno));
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
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(failure(path, "cannot read", error));
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > maxBytes) {
            ::close(fd);
            return std::unexpected(FileError{"too large: " + path.string()});
        }
    }
    ::close(fd);
    return Snapshot{std::move(bytes), status.st_dev, status.st_ino, status.st_mtim, status.st_mode & 07777};
}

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

std::expected<void, FileError> writeBeside(const fs::path& target, const std::string& bytes, mode_t mode,
                                           const Snapshot& read) {
    auto temporary = createTemporaryFileBeside(target);
    if (!temporary)
        return std::unexpected(FileError{temporary.error().message});
    const auto abandon = [&](FileError error) -> std::expected<void, FileError> {
        ::close(temporary->fd);
        ::unlink(temporary->path.c_str());
        return std::unexpected(std::move(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(temporary->fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return abandon(failure(target, "cannot write beside", errno));
        written += static_cast<std::size_t>(count);
    }
    if (::fchmod(temporary->fd, mode) != 0 || ::fsync(temporary->fd) != 0)
        return abandon(failure(target, "cannot flush beside", errno));
    if (const BeforeReplace& hook = beforeReplaceHook())
        hook(target);
    // The last look before the rename: another writer may have replaced the file since it was read.
    const auto now = snapshot(target, kMaxFileBytes);
    if (!now || !now->sameFile(read))
        return abandon(FileError{std::string(kChangedWhileWriting) + target.string()});
    if (::rename(temporary->path.c_str(), target.c_str()) != 0)
        return abandon(failure(target, "cannot replace", errno));
    ::close(temporary->fd);
    return {};
}

} // namespace

void setBeforeReplace(BeforeReplace hook) {
    beforeReplaceHook() = std::move(hook);
}

std::expected<std::optional<std::string>, FileError> read(const fs::path& path, std::size_t maxBytes) {
    auto read = snapshot(path, maxBytes);
    if (!read)
        return std::unexpected(read.error());
    return std::move(read->bytes);
}

std::expected<bool, FileError> update(const fs::path& path, const Transform& transform, mode_t newFileMode) {
    const fs::path target = writeTarget(path);
    FileError lastError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto read = snapshot(target, kMaxFileBytes);
        if (!read)
            return std::unexpected(read.error());
        const std::optional<std::string> next = transform(read->bytes);
        if (!next || next == read->bytes)
            return false;
        const mode_t mode = read->bytes ? read->mode : newFileMode;
        auto written = writeBeside(target, *next, mode, *read);
        if (written)
            return true;
        lastError = written.error();
        if (!lastError.message.starts_with(kChangedWhileWriting))
            break;
    }
    return std::unexpected(lastError);
}

} // namespace vidav::AgentFile
