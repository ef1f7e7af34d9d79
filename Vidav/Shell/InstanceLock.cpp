#include "Vidav/Shell/InstanceLock.h"

#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vidav {

std::filesystem::path InstanceLock::standardPath() {
    return SessionPersistence::directory() / fileName;
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& path, bool* heldElsewhere) {
    if (heldElsewhere)
        *heldElsewhere = false;
    if (const auto folder = path.parent_path(); !folder.empty()) {
        // The folder holds the sessions file too: a new one is owner-only from the start.
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        ::mkdir(folder.c_str(), SessionPersistence::folderMode);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (heldElsewhere)
            *heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace vidav
