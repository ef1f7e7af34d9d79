#include "ZovirOrez/AgentFiles/AgentFile.h"

#include "ZovirOrez/Support/AtomicFile.h"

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

namespace {} // namespace

void setBeforeReplace(BeforeReplace hook) {
    agentFileBeforeReplaceHook() = std::move(hook);
}

std::expected<void, FileError> placeBeside(const fs::path& target, std::string_view bytes, mode_t mode,
                                           bool replaceExisting, const std::function<bool()>& stillCurrent) {
    // The agent reads its file at its next start: the one writer flushes the file and the new name.
    auto placed = placeAtomically(target, bytes, mode,
                                  Placement{replaceExisting, agentFileBeforeReplaceHook(), stillCurrent});
    if (placed)
        return {};
    if (placed.error().changedMeanwhile)
        return std::unexpected(FileError{std::string(kChangedWhileWriting) + target.string()});
    return std::unexpected(FileError{placed.error().message});
}

std::expected<std::optional<std::string>, FileError> read(const fs::path& path, std::size_t maxBytes) {
    auto read = readState(path, maxBytes);
    if (!read)
        return std::unexpected(read.error());
    return std::move(read->bytes);
}

std::expected<bool, FileError> update(const fs::path& path, const Transform& transform, mode_t newFileMode) {
    // A user's link (settings kept in a dotfiles folder) stays; the file it leads to is edited.
    const fs::path target = linkChainEnd(path);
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
