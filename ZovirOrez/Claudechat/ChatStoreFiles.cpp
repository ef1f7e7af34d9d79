#include "ZovirOrez/Claudechat/ChatStoreFiles.h"

#include "ZovirOrez/Support/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <system_error>

namespace vidav::ChatStoreFiles {

namespace fs = std::filesystem;

namespace {

TimePoint modificationTime(const struct stat& status) {
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// Copies one regular file, never through a link at either end, and gives the copy the original's times; a
// file past `limit` bytes is left out (true, and no copy), even when it grows past it part-way.
bool copyRegularFile(const fs::path& from, const fs::path& to, std::size_t limit) {
    const int source = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat status {};
    if (::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(source);
        return false;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        ::close(source);
        return true;
    }
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0) {
        ::close(source);
        return false;
    }
    bool ok = true;
    bool tooLarge = false;
    std::size_t copied = 0;
    // Within the kernel where the file systems allow it (one byte past the limit asked for, to notice a file
    // that grew), else through a buffer.
    bool inKernel = true;
    std::array<char, 65536> buffer{};
    while (ok) {
        ssize_t got = 0;
        if (inKernel) {
            constexpr std::size_t chunk = std::size_t{1} << 20;
            const std::size_t asked = limit - copied >= chunk ? chunk : limit - copied + 1;
            got = ::copy_file_range(source, nullptr, target, nullptr, asked, 0);
            if (got < 0 && copied == 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                 errno == EBADF)) {
                inKernel = false;
                continue;
            }
        } else {
            got = ::read(source, buffer.data(), buffer.size());
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        copied += static_cast<std::size_t>(got);
        if (copied > limit) {
            tooLarge = true;
            break;
        }
        for (ssize_t written = 0; !inKernel && written < got;) {
            const ssize_t put =
                ::write(target, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            written += put;
        }
    }
    const std::array<timespec, 2> times{status.st_atim, status.st_mtim};
    ok = ok && (tooLarge || ::futimens(target, times.data()) == 0);
    ok = ::close(target) == 0 && ok;
    ::close(source);
    if (tooLarge)
        return ::unlink(to.c_str()) == 0;
    return ok;
}

} // namespace

std::optional<Facts> facts(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return Facts{S_ISREG(status.st_mode), modificationTime(status)};
}

std::optional<std::string> readBlob(const fs::path& path) {
    const auto found = facts(path);
    if (!found || !found->regular)
        return std::nullopt;
    return readSmallRegularFile(path.string(), maxBlobBytes);
}

bool walk(const fs::path& folder, const std::function<void(const fs::path&)>& visit) {
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, fs::directory_options::none, error);
    if (error)
        return false;
    for (const fs::recursive_directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            break;
        visit(entries->path());
    }
    return true;
}

bool copyFolder(const fs::path& from, const fs::path& to, const FileLimit& limit) {
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (::mkdir(to.c_str(), 0700) != 0)
        return false;
    std::error_code error;
    fs::directory_iterator entries(from, error);
    if (error)
        return false;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            return false;
        const fs::path source = entries->path();
        const fs::path target = to / source.filename();
        struct stat entry {};
        if (::lstat(source.c_str(), &entry) != 0)
            return false;
        if (S_ISDIR(entry.st_mode)) {
            if (!copyFolder(source, target, limit))
                return false;
        } else if (S_ISREG(entry.st_mode)) {
            // Without a limit every file is taken whole.
            const std::optional<std::size_t> most =
                limit ? limit(source) : std::optional(std::numeric_limits<std::size_t>::max());
            if (most && !copyRegularFile(source, target, *most))
                return false;
        } else if (S_ISLNK(entry.st_mode)) {
            const fs::path link = fs::read_symlink(source, error);
            if (error)
                return false;
            fs::create_symlink(link, target, error);
            if (error)
                return false;
        }
        // A FIFO, socket or device has no content to copy and is never opened.
    }
    return true;
}

} // namespace vidav::ChatStoreFiles
