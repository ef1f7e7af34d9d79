// The parsed identity files of the configuration stores, shared by every account probe of the process. An
// entry is reused while its file's modification time and size stay the same, so a repeated probe costs one
// stat.
#pragma once

#include "ZovirOrez/AccountUsage/SessionAccountResolver.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vidav {

/// Safe from any thread. The lock guards only the entries: it is never held while a file's attributes are
/// read, while it is read or while it is parsed, so two threads that miss together both read, both return a
/// correct read, and the later store wins.
class AccountIdentityFileCache {
public:
    struct Stamp {
        TimePoint modified{}; ///< to the nanosecond
        std::int64_t size = 0;

        bool operator==(const Stamp&) const = default;
    };
    using StampReader = std::function<std::optional<Stamp>(const std::string& path)>;
    using ContentsReader = std::function<std::optional<std::string>(const std::string& path)>;

    AccountIdentityFileCache() = default;
    AccountIdentityFileCache(const AccountIdentityFileCache&) = delete;
    AccountIdentityFileCache& operator=(const AccountIdentityFileCache&) = delete;

    /// The file's modification time and size, following links; absent when it cannot be stat'ed.
    static std::optional<Stamp> stamp(const std::string& path);
    /// The whole file when it is a regular file of at most AccountUsageParser::maxIdentityFileBytes; absent
    /// otherwise (a folder, a FIFO, a file too large to be an identity file, no permission).
    static std::optional<std::string> contents(const std::string& path);
    /// `path` with every symbolic link resolved; `path` itself when it cannot be (missing, a loop).
    static std::string resolvedPath(const std::string& path);

    /// The read of the identity file at `path`, keyed by its resolved path (so a link and its target share
    /// one entry); `stamp` and `contents` are called with that path. No stamp forgets the entry and reads as
    /// absent; an equal stamp answers from the entry without reading; otherwise the file is read and parsed.
    /// A corrupt read is never kept, so the next read parses the file again even while it is unchanged.
    SessionAccountRead read(const std::string& path,
                            const StampReader& stamp = &AccountIdentityFileCache::stamp,
                            const ContentsReader& contents = &AccountIdentityFileCache::contents);

private:
    struct Entry {
        Stamp stamp;
        SessionAccountRead read;
    };

    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

} // namespace vidav
