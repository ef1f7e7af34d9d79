// The token totals of one Claude configuration folder, from the assistant lines of its transcripts
// ("<folder>/projects/<project>/<session id>.jsonl"): the last five hours, today, and the output tokens of
// each of the last twelve hours. Incremental: what has been read of each transcript lives in a FileCache the
// caller keeps between scans, so a scan reads only the bytes appended since the previous one. Keeps no state
// of its own.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ClaudeUsageScanner {

/// The buckets of the sparkline, one per hour, oldest first.
inline constexpr std::size_t sparklineHours = 12;
inline constexpr Duration fiveHours = std::chrono::seconds{18000};
inline constexpr Duration twelveHours = std::chrono::seconds{43200};
/// A transcript is read in pieces of this size.
inline constexpr std::size_t chunkBytes = 65536;
/// A line longer than this is skipped up to its line feed instead of being held: a line still being
/// written, or a file that is no transcript, cannot grow the memory of a scan without bound.
inline constexpr std::size_t maxLineBytes = std::size_t{16} * 1024 * 1024;

/// One counted assistant message.
struct CachedMessage {
    TimePoint timestamp{};
    ClaudeUsageTotals usage; ///< `messageCount` 1

    bool operator==(const CachedMessage&) const = default;
};

/// What has been read of one transcript.
struct FileEntry {
    /// How many bytes from the start have been read: 0 or just past a line feed, except inside a line
    /// over maxLineBytes, which is being skipped.
    std::uint64_t consumedBytes = 0;
    std::vector<CachedMessage> entries; ///< in file order, pruned to the scan horizon
    std::set<std::string> seenIds;      ///< the message ids counted in this file
    /// Set while a line over maxLineBytes is skipped: the next read drops bytes up to its line feed.
    bool skippingLongLine = false;
    /// The file read: another file under the same path (a replaced transcript) is read from its start.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileEntry&) const = default;
};

/// The scan state of one configuration folder: transcript path as the scan builds it → what was read.
struct FileCache {
    std::map<std::string, FileEntry> files;

    bool operator==(const FileCache&) const = default;
};

struct Snapshot {
    ClaudeUsageTotals last5h;
    ClaudeUsageTotals today;
    /// Exactly sparklineHours entries: entry 11 holds messages under an hour old, entry 0 those 11 to
    /// under 12.
    std::vector<std::int64_t> hourlyOutputTokens = std::vector<std::int64_t>(sparklineHours, 0);
    TimePoint scannedAt{};
    /// Session id → its transcript's full path, for every transcript found whatever its age.
    std::map<std::string, std::string> transcripts;

    bool operator==(const Snapshot&) const = default;
};

/// The start of the local calendar day that holds a time.
using DayStart = std::function<TimePoint(TimePoint)>;
TimePoint localDayStart(TimePoint now);

/// Scans "<claudeHome>/projects/*/*.jsonl" at `now`, reading on from `cache` and updating it: entries of
/// files not met inside the horizon (the earlier of the day's start and twelve hours back) are dropped, a
/// file that shrank or is another file under the same path is read from its start.
Snapshot scan(const std::string& claudeHome, TimePoint now, FileCache& cache,
              const DayStart& dayStart = localDayStart);
/// A one-off scan from an empty cache.
Snapshot scan(const std::string& claudeHome, TimePoint now, const DayStart& dayStart = localDayStart);

/// Reads the complete lines appended to `path` since `entry` was last read, counting each message id once
/// per file. A line ends at its line feed, a carriage return before it dropped; a line that is not valid
/// UTF-8 or no counted assistant line is passed over alone. A file that cannot be opened leaves the entry
/// as it was.
void consumeNewLines(const std::string& path, FileEntry& entry);

struct AssistantUsage {
    TimePoint timestamp{};
    std::string messageId;
    ClaudeUsageTotals usage;
};
/// One transcript line's usage: an object of "type" "assistant" with an ISO 8601 "timestamp" and a
/// "message" holding a string "id" and a "usage" object; token fields missing or not whole numbers count 0.
std::optional<AssistantUsage> parseAssistantUsage(std::string_view line);

/// A token count in short: up to 999 as it is (negative counts too), then one decimal and K, M or B, a
/// ".0" dropped, independent of the locale ("1K", "1.1K", "1M").
std::string formatTokens(std::int64_t count);

} // namespace vidav::ClaudeUsageScanner
