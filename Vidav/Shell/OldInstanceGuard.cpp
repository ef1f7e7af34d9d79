#include "Vidav/Shell/OldInstanceGuard.h"

#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/Log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace vidav::OldInstanceGuard {

namespace {

const Logger& logger() {
    static const Logger instance("OldInstanceGuard");
    return instance;
}

std::string readSmallFile(const std::filesystem::path& path) {
    std::ifstream input(path);
    std::ostringstream contents;
    contents << input.rdbuf();
    return contents.str();
}

/// The real user of a process, from the "Uid:" line of its status file (the owner of its /proc folder is
/// root while it is not dumpable, as after a change of user).
std::optional<uid_t> realUser(const std::filesystem::path& status) {
    std::istringstream lines(readSmallFile(status));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("Uid:"))
            continue;
        std::istringstream fields(line.substr(4));
        unsigned long long uid = 0;
        if (fields >> uid)
            return static_cast<uid_t>(uid);
        return std::nullopt;
    }
    return std::nullopt;
}

class SystemProcesses final : public ProcessLayer {
public:
    std::vector<Instance> runningInstances(const std::string& name) override {
        std::vector<Instance> found;
        std::error_code error;
        const auto self = static_cast<std::int32_t>(::getpid());
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const auto file = entry.path().filename().string();
            if (file.empty() ||
                !std::all_of(file.begin(), file.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            std::int32_t pid = 0;
            try {
                pid = std::stoi(file);
            } catch (...) {
                continue;
            }
            if (pid == self)
                continue;
            auto comm = readSmallFile(entry.path() / "comm");
            if (!comm.empty() && comm.back() == '\n')
                comm.pop_back();
            if (comm != name)
                continue;
            // Another user's process is theirs to end: it shares none of this user's files, and signalling
            // it would fail (or, as root, kill it).
            if (realUser(entry.path() / "status") != ::getuid())
                continue;
            auto stat = ProcessInfo::readStat(pid);
            if (!stat || ProcessInfo::isZombie(*stat))
                continue;
            found.push_back({pid, stat->startTicks});
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
        return found;
    }

    bool isTerminated(const Instance& instance) override {
        auto stat = ProcessInfo::readStat(instance.pid);
        return !stat || stat->startTicks != instance.startTicks || ProcessInfo::isZombie(*stat);
    }

    int probe(const Instance& instance) override { return ::kill(instance.pid, 0) == 0 ? 0 : errno; }
    void terminate(const Instance& instance) override { signal(instance, SIGTERM); }
    void forceTerminate(const Instance& instance) override { signal(instance, SIGKILL); }

    Duration uptime() override {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return std::chrono::duration_cast<Duration>(std::chrono::seconds(now.tv_sec) +
                                                    std::chrono::nanoseconds(now.tv_nsec));
    }

    void sleep(Duration duration) override { std::this_thread::sleep_for(duration); }

private:
    void signal(const Instance& instance, int number) {
        // The id may have been reused by now; never signal a process that is not the instance.
        if (!isTerminated(instance))
            ::kill(instance.pid, number);
    }
};

bool isGone(ProcessLayer& processes, const Instance& instance) {
    // A refused probe (another user's process) counts as running.
    return processes.isTerminated(instance) || processes.probe(instance) == ESRCH;
}

/// Polls until the instance is gone, `limit` has passed or `polls` sleeps are over. True when it is gone.
bool waitUntilGone(ProcessLayer& processes, const Instance& instance, Duration limit, int polls) {
    const Duration start = processes.uptime();
    for (int poll = 0; poll < polls; ++poll) {
        if (isGone(processes, instance))
            return true;
        if (processes.uptime() - start >= limit)
            return false;
        processes.sleep(pollInterval);
    }
    return isGone(processes, instance);
}

} // namespace

ProcessLayer& systemProcesses() {
    static SystemProcesses instance;
    return instance;
}

Outcome endOldInstances(const std::string& name, ProcessLayer& processes) {
    const auto instances = processes.runningInstances(name);
    if (instances.empty())
        return Outcome::nothingRunning;
    logger().notice(std::to_string(instances.size()) + " running instance(s) of " + name +
                    " found \u2014 ending them before reading shared state");

    Outcome outcome = Outcome::quit;
    for (const auto& instance : instances) {
        if (isGone(processes, instance))
            continue;
        processes.terminate(instance);
        if (waitUntilGone(processes, instance, quitWait, quitPolls))
            continue;
        processes.forceTerminate(instance);
        if (!waitUntilGone(processes, instance, forceWait, forcePolls)) {
            outcome = Outcome::survived;
            continue;
        }
        outcome = std::max(outcome, Outcome::forceTerminated);
    }

    switch (outcome) {
    case Outcome::nothingRunning:
    case Outcome::quit:
        logger().notice("Old instance quit; the shared session file is ours");
        break;
    case Outcome::forceTerminated:
        logger().notice("Old instance ignored the quit request and was force-terminated");
        break;
    case Outcome::survived:
        logger().error("Old instance survived both a quit request and a force-terminate \u2014 "
                       "~/.vidav/sessions.json has two writers this launch");
        break;
    }
    return outcome;
}

} // namespace vidav::OldInstanceGuard
