#include "Vidav/Claudechat/VirareAuditProbe.h"

#include "Vidav/Claudechat/ClaudechatFolders.h"
#include "ZovirOrez/Transcripts/StoreReads.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace vidav {
namespace {

constexpr std::string_view virareSessionPrefix = "local_";
constexpr std::string_view virareSidecarSuffix = ".json";

bool anythingAt(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

/// The session UUIDs a second-level folder names: its "local_<uuid>" folders and "local_<uuid>.json"
/// sidecars, each once, in text order.
std::set<std::string> virareSessionUUIDs(const std::vector<std::string>& names) {
    std::set<std::string> uuids;
    for (const std::string& name : names) {
        std::string_view rest = name;
        if (!rest.starts_with(virareSessionPrefix))
            continue;
        rest.remove_prefix(virareSessionPrefix.size());
        if (rest.ends_with(virareSidecarSuffix))
            rest.remove_suffix(virareSidecarSuffix.size());
        if (!rest.empty())
            uuids.emplace(rest);
    }
    return uuids;
}

bool isLowerHexDigitOrDash(char c) {
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::string SystemVirareAuditProbe::sessionsRoot() {
    return ClaudechatFolders::supportFolder() + "/local-agent-mode-sessions";
}

SystemVirareAuditProbe::SystemVirareAuditProbe() : root_(sessionsRoot()) {}

std::optional<std::string> SystemVirareAuditProbe::shortFolderName(std::string_view uuid) {
    static constexpr std::size_t groupLengths[] = {8, 4, 4, 4, 12};
    std::size_t group = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = uuid.find('-', start);
        const std::size_t end = dash == std::string_view::npos ? uuid.size() : dash;
        if (group >= std::size(groupLengths) || end - start != groupLengths[group])
            return std::nullopt;
        ++group;
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    if (group != std::size(groupLengths) || !std::ranges::all_of(uuid, isLowerHexDigitOrDash))
        return std::nullopt;
    return std::string(uuid.substr(0, groupLengths[0]));
}

std::vector<VirareAuditSessionHandle> SystemVirareAuditProbe::liveAuditSessions(TimePoint now) const {
    std::vector<VirareAuditSessionHandle> handles;
    const auto firstLevel = StoreReads::entryNames(root_);
    if (!firstLevel)
        return handles;
    for (const std::string& first : *firstLevel) {
        const std::string firstFolder = root_ + "/" + first;
        const auto secondLevel = StoreReads::entryNames(firstFolder);
        if (!secondLevel)
            continue;
        for (const std::string& second : *secondLevel) {
            const std::string folder = firstFolder + "/" + second;
            const auto names = StoreReads::entryNames(folder);
            if (!names)
                continue;
            for (const std::string& uuid : virareSessionUUIDs(*names)) {
                const std::string sessionFolder = folder + "/" + std::string(virareSessionPrefix) + uuid;
                std::string auditPath = sessionFolder + "/audit.jsonl";
                auto modifiedAt = StoreReads::modificationTime(auditPath);
                if (!modifiedAt) {
                    // Only a session without its own folder falls back to the older short folder.
                    if (anythingAt(sessionFolder))
                        continue;
                    const auto shortName = shortFolderName(uuid);
                    if (!shortName)
                        continue;
                    auditPath = folder + "/" + *shortName + "/audit.jsonl";
                    modifiedAt = StoreReads::modificationTime(auditPath);
                    if (!modifiedAt)
                        continue;
                }
                if (now - *modifiedAt >= freshnessWindow)
                    continue;
                handles.push_back({uuid, std::move(auditPath), *modifiedAt, sessionFolder + ".json"});
            }
        }
    }
    return handles;
}

} // namespace vidav
