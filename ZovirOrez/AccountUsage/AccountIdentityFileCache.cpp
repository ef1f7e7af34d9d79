#include "ZovirOrez/AccountUsage/AccountIdentityFileCache.h"

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace vidav {

std::optional<AccountIdentityFileCache::Stamp> AccountIdentityFileCache::stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    const auto sinceEpoch =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return Stamp{.modified = TimePoint(std::chrono::duration_cast<Duration>(sinceEpoch)),
                 .size = static_cast<std::int64_t>(info.st_size)};
}

std::optional<std::string> AccountIdentityFileCache::contents(const std::string& path) {
    return readSmallRegularFile(path, AccountUsageParser::maxIdentityFileBytes);
}

std::string AccountIdentityFileCache::resolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}

SessionAccountRead AccountIdentityFileCache::read(const std::string& path, const StampReader& stamp,
                                                  const ContentsReader& contents) {
    const std::string key = resolvedPath(path);
    const auto current = stamp(key);
    if (!current) {
        const std::lock_guard guard(lock_);
        entries_.erase(key);
        return IdentityFileAbsent{};
    }
    {
        const std::lock_guard guard(lock_);
        if (const auto found = entries_.find(key); found != entries_.end() && found->second.stamp == *current)
            return found->second.read;
    }
    SessionAccountRead read = SessionAccountResolver::parse(contents(key));
    if (std::holds_alternative<AccountUsageParser::Corrupt>(read))
        return read;
    const std::lock_guard guard(lock_);
    entries_.insert_or_assign(key, Entry{*current, read});
    return read;
}

} // namespace vidav
