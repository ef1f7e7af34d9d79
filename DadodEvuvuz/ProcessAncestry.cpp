#include "DadodEvuvuz/ProcessAncestry.h"

#include "ZovirOrez/Bridge/TTYCapturePolicy.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace vidav {

std::optional<ProcessInfo::ProcessStat> ProcessStats::operator()(std::int32_t pid) {
    const auto known = std::ranges::find(read_, pid, &decltype(read_)::value_type::first);
    if (known != read_.end())
        return known->second;
    return read_.emplace_back(pid, ProcessInfo::readStat(pid)).second;
}

Ancestry buildAncestry(std::int32_t startPID, std::size_t maxDepth, ProcessStats& stats) {
    Ancestry ancestry;
    std::int32_t pid = startPID;
    if (pid < 1)
        return ancestry;
    while (ancestry.size() < maxDepth) {
        if (std::ranges::find(ancestry, pid, &AncestorProcess::pid) != ancestry.end())
            break;
        ancestry.push_back({pid, ProcessInfo::executablePath(pid)});
        const auto stat = stats(pid);
        if (!stat || stat->parentPID == 0)
            break;
        pid = stat->parentPID;
    }
    return ancestry;
}

std::optional<std::vector<std::string>> processArguments(std::int32_t pid) {
    return ProcessInfo::arguments(pid);
}

std::string detectTTY(std::int32_t trackedPID, std::span<const std::int32_t> ancestry, ProcessStats& stats) {
    // Opening /dev/tty tells whether this process has a controlling terminal at all. Its own name is no help
    // ("/dev/tty" whatever the device), so the device comes from the kernel's record of this process.
    const int descriptor = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor >= 0) {
        const auto own = ProcessInfo::controllingTerminalPath(::getpid());
        ::close(descriptor);
        if (auto path = TTYCapturePolicy::normalizedTTYPath(own))
            return *path;
    }
    for (const std::int32_t pid : TTYCapturePolicy::orderedCandidates(trackedPID, ancestry)) {
        const auto stat = stats(pid);
        if (!stat || stat->ttyNumber == 0)
            continue;
        if (auto path = TTYCapturePolicy::normalizedTTYPath(ProcessInfo::terminalDevicePath(stat->ttyNumber)))
            return *path;
    }
    return {};
}

std::optional<std::string> findBinary(const std::string& name) {
    for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
        std::string candidate = folder + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> runCommand(const std::string& executable,
                                      const std::vector<std::string>& arguments,
                                      std::chrono::milliseconds timeLimit) {
    // Killed at once at the limit, and by the bridge's own deadline should that come first.
    const CapturedRun ran =
        runCaptured({executable, arguments, environmentWith({})},
                    CaptureLimits{.timeoutSeconds = std::chrono::duration<double>(timeLimit).count(),
                                  .terminationGraceSeconds = 0,
                                  .runningChild = &runningCommandChild});
    if (!ran.startError.empty() || ran.endedEarly || ran.status != 0)
        return std::nullopt;
    return trimmedNonEmpty(ran.standardOutput);
}

} // namespace vidav
