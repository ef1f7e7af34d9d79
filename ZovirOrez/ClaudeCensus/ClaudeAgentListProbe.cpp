#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/SpawnSignals.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/Text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vidav {

namespace {

using ProbeClock = std::chrono::steady_clock; // CLOCK_MONOTONIC: a wall-clock step moves no deadline

constexpr std::size_t probeChunkBytes = 16384;
constexpr int probeChunksPerRound = 8;
constexpr auto probeRound = std::chrono::milliseconds(10);

// Whoever holds it owns the single probe child of the process.
std::mutex& probeChildLock() {
    static std::mutex lock;
    return lock;
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The two read ends, what they gave and whether they ended.
struct ProbeStreams {
    int fds[4] = {-1, -1, -1, -1}; // output read, output write, error read, error write
    bool ended[2] = {false, false};
    std::string output;
    std::size_t total = 0;

    ~ProbeStreams() { closeAll(); }
    void closeWriteEnds() { closeAt(1), closeAt(3); }
    void closeAll() {
        for (int index = 0; index < 4; ++index)
            closeAt(index);
    }
    void closeAt(int index) {
        if (fds[index] >= 0)
            ::close(fds[index]);
        fds[index] = -1;
    }

    // At most eight reads of one stream; false when the byte total passes `cap`.
    bool drain(int stream, std::size_t cap) {
        char buffer[probeChunkBytes];
        const int fd = fds[stream * 2];
        for (int read = 0; read < probeChunksPerRound && !ended[stream]; ++read) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count == 0)
                ended[stream] = true;
            if (count <= 0)
                break;
            total += static_cast<std::size_t>(count);
            if (total > cap)
                return false;
            if (stream == 0)
                output.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    bool drainBoth(std::size_t cap) { return drain(0, cap) && drain(1, cap); }

    // Waits up to `limit` for either stream to have something (or a round to pass when both ended).
    void await(std::chrono::milliseconds limit) {
        pollfd polled[2];
        nfds_t count = 0;
        for (int stream = 0; stream < 2; ++stream)
            if (!ended[stream])
                polled[count++] = pollfd{fds[stream * 2], POLLIN, 0};
        ::poll(polled, count, static_cast<int>(std::max<long long>(limit.count(), 0)));
    }
};

// Whether the child has ended; it stays unreaped, so its pid (and process group id) cannot be reused yet.
bool hasExited(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == pid;
}

// Ends every process of the child's group that is left, then reaps the child itself.
int reapGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// SIGTERM to the group, a quarter-second grace for the child, then SIGKILL to whatever of the group is left.
void endEarly(pid_t pid) {
    if (!hasExited(pid)) {
        ::kill(-pid, SIGTERM);
        const auto graceEnd = ProbeClock::now() +
                              std::chrono::duration_cast<ProbeClock::duration>(std::chrono::duration<double>(
                                  SystemClaudeAgentListProbe::terminationGraceSeconds));
        while (!hasExited(pid) && ProbeClock::now() < graceEnd)
            std::this_thread::sleep_for(
                std::min<ProbeClock::duration>(probeRound, graceEnd - ProbeClock::now()));
    }
    reapGroup(pid);
}

bool pathExists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

SystemClaudeAgentListProbe::ChildProfile
SystemClaudeAgentListProbe::childProfile(const std::string& profile,
                                         const std::map<std::string, std::string>& environment) {
    std::string home = VidavHome::current().standardizedPath;
    if (const auto found = environment.find("HOME"); found != environment.end() && !found->second.empty())
        home = found->second;
    while (home.size() > 1 && home.ends_with('/'))
        home.pop_back();
    std::string folder = profile;
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    // Naming the default folder explicitly makes Claude look for its state file inside it, not in the home
    // folder, so it would write a fresh one there and warn on every later run: leave the variable unset.
    if (folder == home + "/.claude")
        return {std::nullopt, home + "/.claude.json"};
    return {profile, folder + "/.claude.json"};
}

std::optional<std::string>
SystemClaudeAgentListProbe::locateExecutable(const std::string& homeDir,
                                             const std::optional<std::string>& path) {
    std::vector<std::string> candidates{homeDir + "/.local/bin/claude", "/opt/homebrew/bin/claude",
                                        "/usr/local/bin/claude"};
    if (path)
        for (const std::string_view entry : nonEmptyPieces(*path, ':'))
            if (entry.starts_with('/'))
                candidates.push_back(std::string(entry) + (entry.ends_with('/') ? "claude" : "/claude"));
    for (const std::string& candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<std::string> SystemClaudeAgentListProbe::locateExecutable() {
    std::optional<std::string> path;
    if (const char* value = std::getenv("PATH"))
        path = value;
    return locateExecutable(VidavHome::current().standardizedPath, path);
}

SystemClaudeAgentListProbe SystemClaudeAgentListProbe::application() {
    static const std::map<std::string, std::string> launchEnvironment = processEnvironment();
    SystemClaudeAgentListProbe probe;
    probe.environment = launchEnvironment;
    return probe;
}

ClaudeAgentListProbeResult SystemClaudeAgentListProbe::read(const std::string& profile,
                                                            std::stop_token stop) {
    using Failure = ClaudeAgentListProbeFailure;
    std::unique_lock lock(probeChildLock(), std::try_to_lock);
    if (!lock.owns_lock())
        return std::unexpected(Failure::busy);
    if (stop.stop_requested())
        return std::unexpected(Failure::cancelled);
    const std::optional<std::string> tool = executable ? executable() : std::nullopt;
    if (!tool)
        return std::unexpected(Failure::unavailable);
    const ChildProfile child = childProfile(profile, environment);
    // Without its state file Claude has never run under this profile, so it has no agents; the tool would
    // only write its first-start files into the user's folders.
    if (!pathExists(child.stateFile))
        return ClaudeAgentList::Snapshot{};

    ProbeStreams streams;
    if (::pipe2(&streams.fds[0], O_CLOEXEC) != 0 || ::pipe2(&streams.fds[2], O_CLOEXEC) != 0)
        return std::unexpected(Failure::launch);
    for (const int readEnd : {streams.fds[0], streams.fds[2]}) {
        const int flags = ::fcntl(readEnd, F_GETFL);
        if (flags < 0 || ::fcntl(readEnd, F_SETFL, flags | O_NONBLOCK) != 0)
            return std::unexpected(Failure::launch);
    }

    std::map<std::string, std::string> childEnvironment = environment;
    if (child.configDir)
        childEnvironment["CLAUDE_CONFIG_DIR"] = *child.configDir;
    else
        childEnvironment.erase("CLAUDE_CONFIG_DIR");
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : childEnvironment)
        environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = *tool;
    std::string agents = "agents";
    std::string json = "--json";
    char* argv[] = {program.data(), agents.data(), json.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, streams.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, streams.fds[3], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    SpawnSignals attributes{SIGPIPE, SIGTERM, SIGINT, SIGHUP};
    attributes.startNewProcessGroup();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::unexpected(Failure::launch);
    streams.closeWriteEnds();

    const auto deadline = ProbeClock::now() + std::chrono::duration_cast<ProbeClock::duration>(
                                                  std::chrono::duration<double>(std::max(timeout, 0.01)));
    for (;;) {
        if (!streams.drainBoth(maxOutputBytes)) {
            endEarly(pid);
            return std::unexpected(stop.stop_requested() ? Failure::cancelled : Failure::oversized);
        }
        if (stop.stop_requested()) {
            endEarly(pid);
            return std::unexpected(Failure::cancelled);
        }
        const auto now = ProbeClock::now();
        if (now >= deadline) {
            endEarly(pid);
            return std::unexpected(Failure::timeout);
        }
        if (hasExited(pid))
            break;
        streams.await(std::min(probeRound, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
    }

    const int status = reapGroup(pid);
    if (!streams.drainBoth(maxOutputBytes))
        return std::unexpected(Failure::oversized);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected(Failure::exit);
    auto snapshot = ClaudeAgentList::decode(streams.output);
    if (!snapshot)
        return std::unexpected(Failure::malformed);
    return std::move(*snapshot);
}

} // namespace vidav
