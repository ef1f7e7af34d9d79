// Reads the desktop chat app's IndexedDB store without ever writing to it: each read copies the origin's
// LevelDB and blob folders into a private temporary folder, reads the copy, and removes it on every way out.
#pragma once

#include "ZovirOrez/Claudechat/ClaudechatReadReport.h"
#include "ZovirOrez/Claudechat/LevelDBEntry.h"
#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Claudechat/V8Value.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// How the application reads the chat app's store. Another reader may give only `readRecent`; the reports
/// then carry its conversations and nothing else.
class ClaudechatStoreReader {
public:
    using Window = std::chrono::duration<double>;

    virtual ~ClaudechatStoreReader() = default;

    [[nodiscard]] virtual std::optional<std::vector<DecodedConversation>> readRecent(TimePoint now,
                                                                                     Window window) const = 0;
    /// By default: `readRecent`'s conversations, no summary, the cache `unreadable`, no asking conversations.
    [[nodiscard]] virtual ClaudechatReadReport readRecentReport(TimePoint now, Window window) const;
    /// By default: `readRecentReport(now, window)` with chats, and a report of nothing without.
    [[nodiscard]] virtual ClaudechatReadReport readRecentReport(TimePoint now, Window window,
                                                                bool includeChats) const;
};

class SystemClaudechatStoreReader final : public ClaudechatStoreReader {
public:
    /// Chromium's identifier of the chat app's web origin (scheme, host and port joined by underscores),
    /// which names the origin's two folders in the IndexedDB folder.
    static constexpr std::string_view chatOrigin = "https_claude.ai_0";
    /// How far in the future a conversation's time may lie and still count as recent.
    static constexpr Window futureTolerance{5.0};

    explicit SystemClaudechatStoreReader(std::filesystem::path indexedDBDir,
                                         std::string origin = std::string(chatOrigin))
        : indexedDBDir_(std::move(indexedDBDir)), origin_(std::move(origin)) {}

    [[nodiscard]] const std::filesystem::path& indexedDBDir() const { return indexedDBDir_; }

    /// The newest modification time of the origin's LevelDB log files (tables and other files do not count);
    /// nothing when the folder cannot be listed or holds no log. Reads one folder's attributes only.
    [[nodiscard]] static std::optional<TimePoint> newestLogMtime(const std::filesystem::path& indexedDBDir,
                                                                 std::string_view origin = chatOrigin);

    /// Removes the copies of this user's earlier reads left in the temporary folder (by a crash, which no
    /// way out of a read survives): they hold chat text. Only for the application's start, when no read of
    /// this user's runs. Gives how many went.
    static int removeStaleCopies();

    [[nodiscard]] std::optional<std::vector<DecodedConversation>> readRecent(TimePoint now,
                                                                             Window window) const override;
    [[nodiscard]] ClaudechatReadReport readRecentReport(TimePoint now, Window window) const override;
    /// Copies what it reads of the store (the logs and tables ClaudechatStoreCopy::leveldbFiles names, then
    /// the blob files ClaudechatBlobCopy::chosen names, within one budget) to "claudechat-<UUID>" (a new
    /// 0700 folder in the temporary folder, $TMPDIR first), reads the copy and removes it; the report's
    /// `copy` says what was copied and what the budget left out. Never fails: every failure is a value in
    /// the report.
    [[nodiscard]] ClaudechatReadReport readRecentReport(TimePoint now, Window window,
                                                        bool includeChats) const override;

private:
    std::filesystem::path indexedDBDir_;
    std::string origin_;
};

/// The choice of the newest persisted query cache among the values found, open to tests.
namespace ClaudechatCachePick {

/// Where a value came from: the position of a log put among all logs' puts, a table entry's sequence, or a
/// blob file's modification time.
struct Source {
    enum class Kind { log, table, blob };

    Kind kind = Kind::log;
    std::int64_t order = 0;
    std::uint64_t sequence = 0;
    TimePoint mtime = distantPast;

    static Source log(std::int64_t order) { return {Kind::log, order, 0, distantPast}; }
    static Source table(std::uint64_t sequence) { return {Kind::table, 0, sequence, distantPast}; }
    static Source blob(TimePoint mtime) { return {Kind::blob, 0, 0, mtime}; }
};

struct Match {
    V8Value cache;
    Source source;
};

/// Whether a decoded value is the persisted client: an object with "buster" and "clientState" at its top.
[[nodiscard]] bool isCache(const V8Value& value);

/// The newest blob's value (the first of equal times), else the latest log put's, else the table entry's of
/// the highest sequence (the first of equal ones); nothing without matches.
[[nodiscard]] std::optional<V8Value> pickNewest(const std::vector<Match>& matches);

} // namespace ClaudechatCachePick

/// What one read copies of the store, open to tests: of the LevelDB folder its logs and tables, of the blob
/// folder the files its records moved values to, the newest first within one budget for the read.
namespace ClaudechatStoreCopy {

/// The most bytes one read copies of the store, LevelDB files and blob files together, however large the
/// store grew.
inline constexpr std::uint64_t maxBytesPerRead = std::uint64_t{128} << 20;

struct File {
    std::filesystem::path relative; ///< inside its folder
    std::uint64_t bytes = 0;

    friend bool operator==(const File&, const File&) = default;
};

/// A file a read would copy, with its modification time.
struct Candidate {
    File file;
    TimePoint modifiedAt;
};

/// The read's budget: what is left of it, and what it did not take.
struct Budget {
    std::uint64_t left = maxBytesPerRead;
    std::int64_t leftOutFiles = 0;
    std::uint64_t leftOutBytes = 0;

    /// `candidates` the newest first (the first of equal times kept first), each taken when it fits in
    /// what is left; the others counted as left out.
    [[nodiscard]] std::vector<File> take(std::vector<Candidate> candidates);
};

/// The files of the LevelDB folder `folder` (regular files at its top, none past maxLevelDBFileBytes) that
/// `budget` takes: its manifest, CURRENT, live logs and the tables of the database's own records first,
/// then its other live tables the newest first, then the tables and logs its manifest no longer names.
[[nodiscard]] std::vector<File> leveldbFiles(const std::filesystem::path& folder, Budget& budget);

} // namespace ClaudechatStoreCopy

/// Which of the store's blob files a read copies, open to tests. The blob folder also holds the user's
/// attachments, which no reader here opens: only a file a record's value was moved to is taken.
namespace ClaudechatBlobCopy {

using File = ClaudechatStoreCopy::File;

/// The regular files of `blobFolder` that a put among `entries` moved its value to: in the folder of the
/// entry's database (its id in lower-case hexadecimal) and of the size the entry's wrapper names. Of the
/// database `cutoffDatabase` only those modified at or after `cutoff` (as its reader opens no other), of
/// none when `cutoff` is nothing; none past ChatStoreFiles::maxBlobBytes. Those `budget` takes, the newest
/// first.
[[nodiscard]] std::vector<File> chosen(const std::filesystem::path& blobFolder,
                                       const std::vector<const LevelDBSequencedEntry*>& entries,
                                       std::optional<std::uint64_t> cutoffDatabase,
                                       std::optional<TimePoint> cutoff, ClaudechatStoreCopy::Budget& budget);

} // namespace ClaudechatBlobCopy

} // namespace vidav
