#include "ZovirOrez/Platform/Pidfd.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace vidav {

std::expected<int, int> openPidfd(pid_t pid) {
    // pidfds are close-on-exec from the start.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return std::unexpected(errno);
    return pidfd;
}

} // namespace vidav
