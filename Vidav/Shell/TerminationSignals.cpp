#include "Vidav/Shell/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vidav::TerminationSignals {
namespace {

// Written once before any handler is installed and only read by the handler afterwards.
int writeEnd = -1;

extern "C" void forwardSignal(int number) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a pending wake-up; dropping this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

int setUp() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return -1;
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handled())
        if (::sigaction(number, &action, nullptr) != 0)
            return -1;
    return ends[0];
}

} // namespace

const std::vector<int>& handled() {
    static const std::vector<int> numbers{SIGTERM, SIGINT};
    return numbers;
}

int install() {
    static const int readEnd = setUp();
    return readEnd;
}

std::vector<int> drain(int readEnd) {
    std::vector<int> numbers;
    unsigned char buffer[64];
    for (;;) {
        const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t index = 0; index < count; ++index)
            numbers.push_back(buffer[index]);
    }
    return numbers;
}

} // namespace vidav::TerminationSignals
