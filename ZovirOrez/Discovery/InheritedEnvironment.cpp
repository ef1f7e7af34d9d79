#include "ZovirOrez/Discovery/InheritedEnvironment.h"

#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <set>
#include <unistd.h>

namespace vidav::InheritedEnvironment {
namespace {

bool isWalkStop(const std::string& executablePath) {
    const std::string_view path = executablePath;
    const auto slash = path.rfind('/');
    const std::string name = lowercased(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return std::ranges::find(walkStops, name) != walkStops.end();
}

} // namespace

std::optional<EnvironmentVariables> ancestorEnvironmentWitness(std::int32_t pid) {
    const auto ownPid = static_cast<std::int32_t>(::getpid());
    if (pid < 2 || pid == ownPid)
        return std::nullopt;
    std::set<std::int32_t> visited;
    std::int32_t current = pid;
    for (int depth = 0;; ++depth) {
        if (!visited.insert(current).second || CodexAppServerChildren::contains(current))
            return std::nullopt;
        if (depth >= 1) {
            const auto executable = ProcessTable::reader().executablePath(current);
            if (executable && isWalkStop(*executable))
                return std::nullopt;
        }
        if (const auto environment = ProcessInfo::environment(current)) {
            EnvironmentVariables captured = CapturedEnvironment::filter(*environment);
            if (!captured.empty())
                return captured;
        }
        const auto parent = ProcessInfo::parentPid(current);
        if (!parent || depth >= walkDepthLimit || *parent < 2 || *parent == ownPid)
            return std::nullopt;
        current = *parent;
    }
}

std::string walkKey(std::int32_t pid, std::optional<TimePoint> startTime) {
    std::optional<double> seconds;
    if (startTime)
        seconds = static_cast<double>(
            std::chrono::duration_cast<std::chrono::seconds>(startTime->time_since_epoch()).count());
    return InheritedEnvironmentWalkMemo::key(pid, seconds);
}

std::optional<EnvironmentVariables> walkedInheritedEnvironment(std::int32_t pid,
                                                               std::optional<TimePoint> startTime,
                                                               bool memoiseMiss,
                                                               InheritedEnvironmentWalkMemo& memo) {
    const std::string key = walkKey(pid, startTime);
    if (memo.contains(key))
        return std::nullopt;
    auto found = ancestorEnvironmentWitness(pid);
    if (!found && memoiseMiss)
        memo.insert(key);
    return found;
}

} // namespace vidav::InheritedEnvironment
