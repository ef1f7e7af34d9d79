#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"

#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace vidav::HerdrSocketDiscovery {
namespace {

std::string joinedHerdrPath(const std::string& base, std::string_view rest) {
    return base.ends_with('/') ? base + std::string(rest) : base + "/" + std::string(rest);
}

const std::string* herdrEnvironmentValue(const EnvironmentVariables& environment, std::string_view key) {
    const auto found = environment.find(std::string(key));
    return found == environment.end() ? nullptr : &found->second;
}

} // namespace

std::vector<std::string> candidates(const EnvironmentVariables& sessionEnvironment,
                                    const std::vector<EnvironmentVariables>& peerEnvironments,
                                    const EnvironmentVariables& ambient, const std::string& home) {
    std::vector<std::string> offered;
    std::set<std::string> seen;
    const auto offer = [&](const std::string* path) {
        if (path && !path->empty() && seen.insert(*path).second)
            offered.push_back(*path);
    };
    offer(herdrEnvironmentValue(sessionEnvironment, environmentKey));
    for (const EnvironmentVariables& peer : peerEnvironments)
        offer(herdrEnvironmentValue(peer, environmentKey));
    offer(herdrEnvironmentValue(ambient, environmentKey));
    if (const std::string* configHome = herdrEnvironmentValue(ambient, configHomeKey);
        configHome && !configHome->empty()) {
        const std::string path = joinedHerdrPath(*configHome, conventionalPathUnderConfigHome);
        offer(&path);
    }
    if (!home.empty()) {
        const std::string path = joinedHerdrPath(home, conventionalRelativePath);
        offer(&path);
    }
    return offered;
}

bool isUsableSocket(const std::string& path, std::uint32_t owner) {
    return isUsableSocket(path, owner,
                          [](const char* at, struct stat* status) { return ::lstat(at, status); });
}

bool isUsableSocket(const std::string& path, std::uint32_t owner, const FileStatusCall& fileStatus) {
    if (path.empty() || path.size() > maximumPathBytes)
        return false;
    struct stat status {};
    if (fileStatus(path.c_str(), &status) != 0)
        return false;
    return S_ISSOCK(status.st_mode) && status.st_uid == owner;
}

std::optional<std::string> resolve(const EnvironmentVariables& sessionEnvironment,
                                   const std::vector<EnvironmentVariables>& peerEnvironments,
                                   const EnvironmentVariables& ambient, const std::string& home,
                                   const SocketPredicate& isUsable) {
    const SocketPredicate usable = isUsable ? isUsable : [owner = ::getuid()](const std::string& path) {
        return isUsableSocket(path, owner);
    };
    for (const std::string& path : candidates(sessionEnvironment, peerEnvironments, ambient, home))
        if (usable(path))
            return path;
    return std::nullopt;
}

} // namespace vidav::HerdrSocketDiscovery
