// Small measuring tools the benchmarks share: a process's and its main thread's CPU time, its resident
// memory, open descriptors and threads, and one hook request sent as the bridge sends it without starting a
// process.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vidav::benchmarks {

/// The user and system CPU time a /proc stat file (a process's or one thread's) reports, in seconds; 0 when
/// it is gone.
inline double statCpuSeconds(const std::string& statFile) {
    std::ifstream in(statFile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index == 14 || index == 15)
            ticks += std::stoull(field);
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// The user and system CPU time `process` has used so far, all its threads, in seconds; 0 when it is gone.
inline double processCpuSeconds(pid_t process) {
    return statCpuSeconds("/proc/" + std::to_string(process) + "/stat");
}

/// The CPU time of `process`'s main thread alone (the one whose id is the process's), in seconds.
inline double mainThreadCpuSeconds(pid_t process) {
    const std::string id = std::to_string(process);
    return statCpuSeconds("/proc/" + id + "/task/" + id + "/stat");
}

struct ProcessFootprint {
    std::size_t descriptors = 0;
    double rssMiB = 0;
};

/// `pid`'s open descriptors and resident memory now.
inline ProcessFootprint footprintOf(pid_t pid) {
    ProcessFootprint footprint;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++footprint.descriptors;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            footprint.rssMiB = std::stod(line.substr(6)) / 1024.0;
    return footprint;
}

/// The names of `pid`'s threads now (each one's /proc/<pid>/task/<tid>/comm), sorted; empty when it is gone.
inline std::vector<std::string> threadNamesOf(pid_t pid) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && it != end; it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// One request as the bridge sends it: write, half-close, read the reply to its end. Whether a reply came.
inline bool sendHookRequest(const std::string& path, const std::string& payload) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        (void)!::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char reply[256];
        while (::read(fd, reply, sizeof reply) > 0)
            answered = true;
    }
    ::close(fd);
    return answered;
}

} // namespace vidav::benchmarks
