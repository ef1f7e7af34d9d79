#include "ZovirOrez/Support/AtomicFile.h"

#include "ZovirOrez/Support/CompilerWarnings.h"
#include "ZovirOrez/Support/DescriptorReserve.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {
namespace {

std::unexpected<AtomicWriteError> failure(const std::filesystem::path& path, std::string_view step,
                                          int error) {
    return std::unexpected(AtomicWriteError{
        "could not " + std::string(step) + " " + path.string() + ": " + std::strerror(error), error});
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::expected<TemporaryFile, AtomicWriteError> createTemporaryFileBeside(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
    TemporaryFile file{-1, (folder / ".vidav-XXXXXX.tmp").string()};
    VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_END
    file.fd = ::mkostemps(file.path.data(), 4, O_CLOEXEC);
    if (file.fd < 0)
        return failure(path, "create a temporary file for", errno);
    return file;
}

namespace {

/// Flushes and closes the written temporary file, puts it in place and flushes the folder; on any failure
/// the temporary file goes.
std::expected<void, AtomicWriteError> placeWrittenFile(int fd, const std::string& temporary,
                                                       const std::filesystem::path& path,
                                                       const Placement& placement) {
    const auto abandon = [&](std::expected<void, AtomicWriteError> error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    };
    if (::fsync(fd) != 0)
        return abandon(failure(path, "flush", errno));
    if (placement.beforeLastLook)
        placement.beforeLastLook(path);
    // The last look before the swap: another writer may have changed the file since the caller read it.
    if (placement.stillCurrent && !placement.stillCurrent())
        return abandon(
            std::unexpected(AtomicWriteError{"changed while being written: " + path.string(), 0, true}));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(failure(path, "close", errno));
    if (placement.replaceExisting) {
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            return abandon(failure(path, "rename into place", errno));
    } else {
        // A link never replaces: a file created there since the last look survives.
        if (::link(temporary.c_str(), path.c_str()) != 0) {
            const int error = errno;
            if (error == EEXIST)
                return abandon(std::unexpected(
                    AtomicWriteError{"changed while being written: " + path.string(), error, true}));
            return abandon(failure(path, "link into place", error));
        }
        ::unlink(temporary.c_str());
    }
    flushFolderOf(path);
    return {};
}

/// A temporary file beside `path`; out of descriptors (thousands of sessions, say), the spare one kept for
/// this moment lets the file that matters be written anyway. The lease lasts to the folder's flush, which
/// opens the folder after the temporary file is closed.
std::expected<TemporaryFile, AtomicWriteError>
temporaryFileLeasing(const std::filesystem::path& path, std::optional<DescriptorReserve::Lease>& lease) {
    auto created = createTemporaryFileBeside(path);
    if (!created && (created.error().code == EMFILE || created.error().code == ENFILE)) {
        if (DescriptorReserve& reserve = DescriptorReserve::forFileWrites(); reserve.kept()) {
            lease.emplace(reserve);
            created = createTemporaryFileBeside(path);
        }
    }
    return created;
}

} // namespace

std::filesystem::path linkChainEnd(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error))
            return target;
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error)
            return target;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

std::expected<void, AtomicWriteError> placeAtomically(const std::filesystem::path& target,
                                                      std::string_view contents, mode_t mode,
                                                      const Placement& placement) {
    std::optional<DescriptorReserve::Lease> lease;
    auto created = temporaryFileLeasing(target, lease);
    if (!created)
        return std::unexpected(created.error());
    const int fd = created->fd;
    const std::string& temporary = created->path;
    auto abandon = [&](std::string_view step) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(target, step, error);
    };
    if (!writeAll(fd, contents))
        return abandon("write");
    if (::fchmod(fd, mode) != 0)
        return abandon("set the mode of");
    return placeWrittenFile(fd, temporary, target, placement);
}

std::expected<void, AtomicWriteError> writeFileAtomically(const std::filesystem::path& path,
                                                          std::string_view contents, mode_t newFileMode,
                                                          LinkPolicy links) {
    const std::filesystem::path target = links == LinkPolicy::editTarget ? linkChainEnd(path) : path;
    mode_t mode = newFileMode;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return std::unexpected(AtomicWriteError{"refusing to replace symbolic link " + target.string()});
        if (!S_ISREG(existing.st_mode))
            return std::unexpected(AtomicWriteError{"not a regular file: " + target.string()});
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure(target, "inspect", errno);
    }
    return placeAtomically(target, contents, mode);
}

void flushFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::expected<void, AtomicWriteError> copyFileAtomically(const std::filesystem::path& source,
                                                         const std::filesystem::path& path, mode_t mode) {
    int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return failure(source, "open", errno);
    auto created = createTemporaryFileBeside(path);
    if (!created) {
        ::close(from);
        return std::unexpected(created.error());
    }
    const int fd = created->fd;
    const std::string& temporary = created->path;
    auto abandon = [&](std::string_view step) {
        const int error = errno;
        if (from >= 0)
            ::close(from);
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(path, step, error);
    };
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return abandon("read the source of");
        if (got == 0)
            break;
        if (!writeAll(fd, std::string_view(buffer, static_cast<std::size_t>(got))))
            return abandon("write");
    }
    ::close(from);
    from = -1;
    if (::fchmod(fd, mode) != 0)
        return abandon("set the mode of");
    return placeWrittenFile(fd, temporary, path, {});
}

} // namespace vidav
