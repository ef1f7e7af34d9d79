#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vidav {

namespace {

// Whoever holds it owns the single probe child of the process.
std::mutex& probeChildLock() {
    static std::mutex lock;
    return lock;
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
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

    std::map<std::string, std::string> childEnvironment = environment;
    if (child.configDir)
        childEnvironment["CLAUDE_CONFIG_DIR"] = *child.configDir;
    else
        childEnvironment.erase("CLAUDE_CONFIG_DIR");
    ChildCommand command{*tool, {"agents", "--json"}, {}, "/", true};
    for (const auto& [name, value] : childEnvironment)
        command.environment.push_back(name + "=" + value);
    // The tool leads a group of its own: a time-out or a stop ends every helper it started with it.
    const CapturedRun ran = runCaptured(command,
                                        CaptureLimits{.timeoutSeconds = std::max(timeout, 0.01),
                                                      .outputBytes = maxOutputBytes,
                                                      .terminationGraceSeconds = terminationGraceSeconds},
                                        stop);
    if (!ran.startError.empty())
        return std::unexpected(Failure::launch);
    if (ran.endedEarly && stop.stop_requested())
        return std::unexpected(Failure::cancelled);
    if (ran.outputOverflowed)
        return std::unexpected(Failure::oversized);
    if (ran.endedEarly)
        return std::unexpected(Failure::timeout);
    if (ran.status != 0)
        return std::unexpected(Failure::exit);
    auto snapshot = ClaudeAgentList::decode(ran.standardOutput);
    if (!snapshot)
        return std::unexpected(Failure::malformed);
    return std::move(*snapshot);
}

} // namespace vidav
