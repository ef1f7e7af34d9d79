// The usage cache: one small JSON file per Claude configuration folder under ~/.vidav/usage, written by the
// bridge in status-line mode and read by the application's usage meters. The one file format both programs
// share.
//
// The file is compact JSON with sorted keys: "accountUuid" (optional), "dir" (the folder, NFC),
// "fetchedAtMs", "fiveHour" and "sevenDay" (window objects, at least one; each with "observedAtMs",
// "resetsAt", "usedPercentage", "windowMinutes"), "schema" 2, "sessions" (optional: session entries by id,
// each a limits object with "accountUuid" and "storeAccountUuid" when known) and "writer" "quillmere".
#pragma once

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::UsageBridgeCache {

inline constexpr int schemaVersion = 2;
inline constexpr std::string_view writerTag = "quillmere";
inline constexpr std::int64_t fiveHourWindowMinutes = 300;
inline constexpr std::int64_t sevenDayWindowMinutes = 10080;
/// A session entry older than this is dropped.
inline constexpr std::chrono::seconds sessionRetention{86400};
/// The most session entries one file keeps.
inline constexpr std::size_t maxSessions = 64;
/// How long a larger stored use outlives a lower report with the same reset time: a report of a session
/// that has not caught up must not lower the meter, but a real drop (a reset Claude does not announce by a
/// new reset time) shows after this.
inline constexpr std::chrono::seconds carriedMaximumWindow{600};
/// The installer's stash files share the folder; readers pass over them.
inline constexpr std::string_view stashPrefix = "statusline-original-";
/// Larger files are not read: a valid one holds at most 64 small entries.
inline constexpr std::size_t maxFileBytes = 1024 * 1024;
/// Beside each cache file: the file whose lock a writer holds across its read, merge and replace.
inline constexpr std::string_view lockSuffix = ".lock";
/// How long a writer waits for another writer of the same file; past it the report is not recorded (the
/// next status line brings a new one), rather than stall the status line.
inline constexpr std::chrono::milliseconds lockWait{1000};

/// One session entry of a cache file.
struct SessionReading {
    std::string sessionId;
    RateWindows windows;
    TimePoint fetchedAt{};
    std::optional<std::string> accountUuid;
    /// With `accountUuid` and different from it: the account the folder's identity file named while the
    /// session's usage was held for the account it began with.
    std::optional<std::string> storeAccountUuid;

    bool isHeldAcrossLogin() const {
        return accountUuid && storeAccountUuid && *accountUuid != *storeAccountUuid;
    }
    bool operator==(const SessionReading&) const = default;
};

/// One parsed cache file.
struct Reading {
    std::string dir;
    RateWindows windows;
    TimePoint fetchedAt{};
    std::optional<std::string> accountUuid;
    std::vector<SessionReading> sessions; ///< ascending by session id

    bool operator==(const Reading&) const = default;
};

/// When each top-level window's value was last taken from a live report.
struct WindowObservations {
    std::optional<TimePoint> fiveHour;
    std::optional<TimePoint> sevenDay;

    bool operator==(const WindowObservations&) const = default;
};

/// A file's bytes, or absent when it is missing or unreadable.
using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;
/// The names (not paths) of a folder's entries; empty when it cannot be listed.
using ListDirectory = std::function<std::vector<std::string>(const std::string& path)>;

/// The cache folder: `homeDir` in normalization form C, then "/.vidav/usage".
std::string directory(std::string_view homeDir);

/// The key of a configuration folder, spelled as the caller gives it: the first 8 bytes of the SHA-256
/// digest of its NFC UTF-8 bytes, as 16 lower-case hexadecimal digits. Another spelling of the same folder
/// (a trailing "/", say) gives another key.
std::string key(std::string_view configDir);

/// The cache file of a configuration folder: directory(homeDir), "/", key(configDir) and ".json".
std::string path(std::string_view configDir, std::string_view homeDir);

/// The file system's readers for the functions below: regular files of at most maxFileBytes, opened without
/// blocking; a folder's entry names.
std::optional<std::string> readCacheFile(const std::string& path);
std::vector<std::string> listCacheDirectory(const std::string& path);

/// The folder's cache file, read through `readFile` (called once). Its "dir" is not consulted: the result's
/// `dir` is `configDir` in NFC. Absent when the file is missing, no JSON object or no limits object.
[[nodiscard]] std::optional<Reading> readDetailed(std::string_view configDir, std::string_view homeDir,
                                                  const ReadFile& readFile);

/// readDetailed reduced to the windows and their fetch time.
[[nodiscard]] std::optional<AccountUsageParser::LimitsReading>
read(std::string_view configDir, std::string_view homeDir, const ReadFile& readFile);

/// The session entries of a parsed top-level object, ascending by id; malformed entries are skipped.
std::vector<SessionReading> sessions(const JSONValue* object);

/// Every readable cache file in the folder, by its "dir" in NFC, whether or not that folder is still in use.
/// Stash files and any name not ending in ".json" (temporary files among them) are passed over. Of two
/// files naming one folder the later fetch wins; on equal times the one listed first.
std::map<std::string, Reading> orphanCaches(std::string_view homeDir, const ListDirectory& listDir,
                                            const ReadFile& readFile);

/// The windows of a status-line payload's "rate_limits": "five_hour" and "seven_day", each with
/// "used_percentage" and "resets_at" (rounded half away from zero). Absent when neither gives a window.
[[nodiscard]] std::optional<RateWindows> parseStatusLinePayload(std::string_view payload);

/// Merges each window alone: only live windows (resetting after `now`) count; a later reset wins; at the same
/// reset the higher use wins, but a lower report replaces a stored use observed more than
/// carriedMaximumWindow before `now`.
RateWindows merged(const std::optional<RateWindows>& existing,
                   const std::optional<WindowObservations>& existingObservedAt, const RateWindows& incoming,
                   TimePoint now);
/// The same without observation times: a larger stored use at an equal reset is always kept.
RateWindows merged(const std::optional<RateWindows>& existing, const RateWindows& incoming, TimePoint now);

/// `stored` with `adding` put in (replacing its id), each entry reduced to its live windows, entries without
/// one or older than sessionRetention dropped, the newest maxSessions kept; ascending by id.
std::vector<SessionReading> pruned(std::vector<SessionReading> stored, std::optional<SessionReading> adding,
                                   TimePoint now);

/// Merges a status-line payload into the folder's cache file and replaces it atomically (folders 0700, file
/// 0600), holding the exclusive lock of the lock file beside it (the file's path and lockSuffix, 0600)
/// throughout, so that status lines of two sessions at the same moment both keep their entries. False, with
/// the file untouched, when the payload has no window, nothing live is left after the merge, the lock is not
/// had within `waitForLock`, or the file cannot be written. `accountUuid` is the folder's identity;
/// `sessionId` the reporting session.
[[nodiscard]] bool write(std::string_view payload, std::string_view configDir, std::string_view homeDir,
                         TimePoint now, const std::optional<std::string>& accountUuid,
                         const std::optional<std::string>& sessionId,
                         std::chrono::milliseconds waitForLock = lockWait);

} // namespace vidav::UsageBridgeCache
