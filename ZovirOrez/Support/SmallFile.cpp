#include "ZovirOrez/Support/SmallFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {

namespace {

/// The file at `path` read as readSmallRegularFile reads it, when what was opened there also passes
/// `accepted`: the test is on the open file itself, so nothing put at the path after it can slip in.
template <typename Accepted>
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes, bool followLinks,
                                         Accepted accepted) {
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (descriptor < 0)
        return std::nullopt;
    std::optional<std::string> contents;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && accepted(status) &&
        static_cast<std::size_t>(status.st_size) <= maxBytes) {
        // The file may grow between the check and the read: read one byte past the bound to notice.
        std::string buffer(static_cast<std::size_t>(status.st_size) + 1, '\0');
        std::size_t filled = 0;
        bool failed = false;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(descriptor, buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
            if (filled == buffer.size() && buffer.size() <= maxBytes)
                buffer.resize(std::min(maxBytes + 1, buffer.size() * 2));
        }
        if (!failed && filled <= maxBytes) {
            buffer.resize(filled);
            contents = std::move(buffer);
        }
    }
    ::close(descriptor);
    return contents;
}

} // namespace

std::optional<std::string> readSmallRegularFile(const std::string& path, std::size_t maxBytes,
                                                bool followLinks) {
    return readSmallFile(path, maxBytes, followLinks, [](const struct stat&) { return true; });
}

std::optional<std::string> readSmallOwnFile(const std::string& path, std::size_t maxBytes) {
    return readSmallFile(path, maxBytes, false, [](const struct stat& status) {
        return status.st_nlink == 1 && status.st_uid == ::geteuid();
    });
}

} // namespace vidav
