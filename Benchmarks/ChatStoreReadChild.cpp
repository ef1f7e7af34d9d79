// The chat store benchmark's two processes. "measure PROGRAM ARGS..." runs the program and prints its wall
// time and peak resident memory after its own output: started from this small process rather than from the
// benchmark, whose pages a child's peak would otherwise count. "read FOLDER ORIGIN MILLISECONDS" is one whole
// read of the store as the application makes it, and prints how long it took, what it found and what it
// copied.
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

int measure(char** command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(command[0], command);
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return 1;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    std::printf("measured %.6f %ld %d\n", wall.count(), usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

int read(const char* folder, const char* origin, const char* milliseconds) {
    const vidav::SystemClaudechatStoreReader reader(folder, origin);
    const auto at =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(milliseconds)));
    const auto start = std::chrono::steady_clock::now();
    const auto report = reader.readRecentReport(at, vidav::ClaudechatStoreReader::Window(1800), true);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("read %.6f %zu %lld %lld %llu %lld %llu\n", took.count(),
                report.conversations ? report.conversations->size() : 0,
                static_cast<long long>(report.summary ? report.summary->storeTrees : 0),
                static_cast<long long>(report.summary ? report.summary->storeMeta : 0),
                static_cast<unsigned long long>(report.copy.copiedBytes),
                static_cast<long long>(report.copy.leftOutFiles),
                static_cast<unsigned long long>(report.copy.leftOutBytes));
    return report.conversations && report.summary ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "measure" && argc > 2)
        return measure(argv + 2);
    if (mode == "read" && argc == 5)
        return read(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: %s measure PROGRAM ARGS... | read FOLDER ORIGIN MILLISECONDS\n", argv[0]);
    return 2;
}
