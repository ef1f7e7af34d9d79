#include "ZovirOrez/Bridge/TTYCapturePolicy.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav::TTYCapturePolicy {

std::vector<std::int32_t> orderedCandidates(std::int32_t trackedPID, std::span<const std::int32_t> ancestry) {
    std::vector<std::int32_t> candidates;
    candidates.reserve(ancestry.size() + 1);
    auto take = [&](std::int32_t pid) {
        if (pid >= 1 && std::find(candidates.begin(), candidates.end(), pid) == candidates.end())
            candidates.push_back(pid);
    };
    take(trackedPID);
    for (const std::int32_t pid : ancestry)
        take(pid);
    return candidates;
}

std::optional<std::string> normalizedTTYPath(std::optional<std::string_view> name) {
    if (!name)
        return std::nullopt;
    std::string path = trimmed(*name);
    if (path.empty() || path == "??" || path == "?")
        return std::nullopt;
    if (!path.starts_with("/dev/"))
        path.insert(0, "/dev/");
    if (path == "/dev/tty")
        return std::nullopt;
    return path;
}

} // namespace vidav::TTYCapturePolicy
