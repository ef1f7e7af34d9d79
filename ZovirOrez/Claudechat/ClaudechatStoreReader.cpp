#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"

#include "ZovirOrez/Claudechat/ChatStoreFiles.h"
#include "ZovirOrez/Claudechat/ClaudechatConversationStore.h"
#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"
#include "ZovirOrez/Claudechat/LevelDBManifest.h"
#include "ZovirOrez/Claudechat/LevelDBTable.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/UUID.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace vidav {

namespace fs = std::filesystem;

ClaudechatReadReport ClaudechatStoreReader::readRecentReport(TimePoint now, Window window) const {
    return {readRecent(now, window), std::nullopt, ReactQueryCacheReading::unreadable(), std::nullopt};
}

ClaudechatReadReport ClaudechatStoreReader::readRecentReport(TimePoint now, Window window,
                                                             bool includeChats) const {
    if (includeChats)
        return readRecentReport(now, window);
    return {std::nullopt, std::nullopt, ReactQueryCacheReading::unreadable(), std::nullopt};
}

namespace ClaudechatCachePick {

bool isCache(const V8Value& value) {
    const V8Value::Members* members = value.members();
    if (!members)
        return false;
    const auto has = [&](std::string_view key) {
        return std::any_of(members->begin(), members->end(),
                           [&](const auto& member) { return member.first == key; });
    };
    return has("buster") && has("clientState");
}

std::optional<V8Value> pickNewest(const std::vector<Match>& matches) {
    const Match* blob = nullptr;
    const Match* log = nullptr;
    const Match* table = nullptr;
    for (const Match& match : matches) {
        switch (match.source.kind) {
        case Source::Kind::blob:
            if (!blob || match.source.mtime > blob->source.mtime)
                blob = &match;
            break;
        case Source::Kind::log:
            if (!log || match.source.order > log->source.order)
                log = &match;
            break;
        case Source::Kind::table:
            if (!table || match.source.sequence > table->source.sequence)
                table = &match;
            break;
        }
    }
    for (const Match* best : {blob, log, table})
        if (best)
            return best->cache;
    return std::nullopt;
}

} // namespace ClaudechatCachePick

namespace {

std::string lowerHex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

bool isLevelDBTable(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".ldb" || extension == ".sst";
}

} // namespace

namespace ClaudechatStoreCopy {

std::vector<File> Budget::take(std::vector<Candidate> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& one, const Candidate& other) {
        return one.modifiedAt > other.modifiedAt;
    });
    std::vector<File> taken;
    for (Candidate& each : candidates) {
        if (each.file.bytes <= left) {
            left -= each.file.bytes;
            taken.push_back(std::move(each.file));
        } else {
            ++leftOutFiles;
            leftOutBytes += each.file.bytes;
        }
    }
    return taken;
}

std::vector<File> leveldbFiles(const fs::path& folder, Budget& budget) {
    // What the database is read with comes first: the manifest and CURRENT, the logs that hold what no
    // table holds yet, and the tables of its own records (database 0's, where each database's id is found),
    // whatever their age. Then the newest of the other live tables, and last the tables no version names (a
    // compaction's inputs not yet removed, or its outputs not yet recorded), whose records the live
    // tables hold too. Without a readable manifest, the logs and then the tables the newest first.
    std::optional<LevelDBManifest::Version> version;
    std::optional<std::string> manifest;
    if (const auto current = readSmallRegularFile((folder / "CURRENT").string(), 4096, false))
        manifest = LevelDBManifest::manifestName(*current);
    if (manifest)
        if (const auto bytes =
                readSmallRegularFile((folder / *manifest).string(), maxLevelDBFileBytes, false))
            version = LevelDBManifest::version(*bytes);
    std::vector<Candidate> needed;
    std::vector<Candidate> live;
    std::vector<Candidate> unnamed;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const bool table = isLevelDBTable(path);
        const bool log = path.extension() == ".log";
        const bool own = version && (path.filename() == "CURRENT" || path.filename() == *manifest);
        if (!table && !log && !own)
            continue;
        const auto facts = ChatStoreFiles::facts(path);
        std::error_code sizeError;
        const std::uintmax_t bytes = facts && facts->regular ? fs::file_size(path, sizeError) : 0;
        // A file past what its reader reads would be copied for nothing.
        if (!facts || !facts->regular || sizeError || bytes > maxLevelDBFileBytes)
            continue;
        Candidate candidate{{path.filename(), bytes}, facts->modifiedAt.value_or(distantPast)};
        const auto number = LevelDBManifest::fileNumber(path.filename());
        if (!version || own || (log && (!number || version->liveLog(*number)))) {
            (log || own ? needed : live).push_back(std::move(candidate));
            continue;
        }
        const auto named = number ? version->tables.find(*number) : version->tables.end();
        if (log || named == version->tables.end()) {
            unnamed.push_back(std::move(candidate));
            continue;
        }
        const auto ids = IndexedDBSnapshot::prefix(named->second);
        (ids && ids->database == 0 ? needed : live).push_back(std::move(candidate));
    }
    std::vector<File> taken = budget.take(std::move(needed));
    for (auto* rest : {&live, &unnamed})
        std::ranges::move(budget.take(std::move(*rest)), std::back_inserter(taken));
    return taken;
}

} // namespace ClaudechatStoreCopy

namespace ClaudechatBlobCopy {

std::vector<File> chosen(const fs::path& blobFolder, const std::vector<const LevelDBSequencedEntry*>& entries,
                         std::optional<std::uint64_t> cutoffDatabase, std::optional<TimePoint> cutoff,
                         ClaudechatStoreCopy::Budget& budget) {
    // Each moved value names its database and its size; the file's own name is kept in records this
    // reader does not read, so a file of a named size in a named database's folder is taken.
    std::set<std::pair<std::string, std::uint64_t>> named;
    for (const LevelDBSequencedEntry* entry : entries) {
        if (entry->op.kind != LevelDBOp::Kind::put)
            continue;
        const auto size = IDBValueEnvelope::movedBlobSize(entry->op.value);
        const auto ids = size ? IndexedDBSnapshot::prefix(entry->key) : std::nullopt;
        if (ids)
            named.emplace(lowerHex(ids->database), *size);
    }
    if (named.empty())
        return {};
    std::vector<ClaudechatStoreCopy::Candidate> found;
    const std::optional<std::string> cutoffFolder =
        cutoffDatabase ? std::optional(lowerHex(*cutoffDatabase)) : std::nullopt;
    ChatStoreFiles::walk(blobFolder, [&](const fs::path& path) {
        const auto facts = ChatStoreFiles::facts(path);
        if (!facts || !facts->regular)
            return;
        fs::path relative = path.lexically_relative(blobFolder);
        const std::string database = relative.begin()->string();
        std::error_code error;
        const std::uintmax_t bytes = fs::file_size(path, error);
        // A file past what the blob reader reads would be copied for nothing.
        if (error || bytes > ChatStoreFiles::maxBlobBytes || !named.contains({database, bytes}))
            return;
        const TimePoint modifiedAt = facts->modifiedAt.value_or(distantPast);
        if (database == cutoffFolder && (!cutoff || !facts->modifiedAt || modifiedAt < *cutoff))
            return;
        found.push_back({{std::move(relative), bytes}, modifiedAt});
    });
    return budget.take(std::move(found));
}

} // namespace ClaudechatBlobCopy

namespace {

using ClaudechatCachePick::Match;
using ClaudechatCachePick::Source;

constexpr std::string_view conversationStoreName = "claude-conversation-store";
constexpr std::string_view cacheKey = "react-query-cache";

std::string leveldbFolderName(std::string_view origin) {
    return std::string(origin) + ".indexeddb.leveldb";
}

std::string blobFolderName(std::string_view origin) {
    return std::string(origin) + ".indexeddb.blob";
}

constexpr std::string_view copyPrefix = "claudechat-";

// Removes the read's private copy however the read ends.
class TemporaryCopy {
public:
    TemporaryCopy() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error)
            return;
        fs::path folder = base / (std::string(copyPrefix) + makeUUIDString());
        if (::mkdir(folder.c_str(), 0700) == 0)
            folder_ = std::move(folder);
    }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    ~TemporaryCopy() {
        if (folder_) {
            std::error_code ignored;
            fs::remove_all(*folder_, ignored);
        }
    }

    [[nodiscard]] const std::optional<fs::path>& folder() const { return folder_; }

private:
    std::optional<fs::path> folder_;
};

struct LevelDBEntries {
    std::vector<LevelDBSequencedEntry> tables;
    std::vector<LevelDBSequencedEntry> logs;
};

LevelDBEntries leveldbEntries(const fs::path& folder) {
    LevelDBEntries entries;
    std::vector<fs::path> items;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        items.push_back(it->path());
    std::sort(items.begin(), items.end(),
              [](const fs::path& left, const fs::path& right) { return left.filename() < right.filename(); });
    for (const fs::path& item : items) {
        const auto facts = ChatStoreFiles::facts(item);
        if (!facts || !facts->regular)
            continue; // a link is never followed out of the copy
        if (isLevelDBTable(item)) {
            if (auto read = LevelDBTable::read(item.string()))
                entries.tables.insert(entries.tables.end(), std::make_move_iterator(read->begin()),
                                      std::make_move_iterator(read->end()));
        } else if (item.extension() == ".log") {
            if (auto read = LevelDBLog::readSequenced(item.string()))
                entries.logs.insert(entries.logs.end(), std::make_move_iterator(read->begin()),
                                    std::make_move_iterator(read->end()));
        }
    }
    return entries;
}

// What one read collects: the persisted clients found, and what is left of the read's sparse slots, which
// all of its values share.
struct Collection {
    std::vector<Match> matches;
    V8Deserializer::SparseAllowance sparse;
};

void collectMatch(std::string_view bytes, Source source, Collection& collection) {
    auto value = IDBValueEnvelope::decodeWrappedValue(bytes, collection.sparse);
    if (value && ClaudechatCachePick::isCache(*value))
        collection.matches.push_back({std::move(*value), source});
}

void collectBlobFile(const fs::path& path, Collection& collection) {
    const auto facts = ChatStoreFiles::facts(path);
    if (!facts || !facts->regular)
        return;
    if (const auto bytes = ChatStoreFiles::readBlob(path))
        collectMatch(*bytes, Source::blob(facts->modifiedAt.value_or(distantPast)), collection);
}

// Every blob file's value that is a persisted client, the conversation store's folder passed over.
void collectBlobMatches(const fs::path& folder, const std::optional<std::string>& skipping,
                        Collection& collection) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path item = it->path();
        if (skipping && item.filename() == *skipping)
            continue;
        collectBlobFile(item, collection);
        ChatStoreFiles::walk(item, [&](const fs::path& path) { collectBlobFile(path, collection); });
    }
}

bool isConversationStoreKey(std::string_view key, std::optional<std::uint64_t> database) {
    if (!database)
        return false;
    const auto prefix = IndexedDBSnapshot::prefix(key);
    return prefix && prefix->database == *database;
}

// What the copy in `folder` holds, as its files' sizes tell, and what `budget` left out of it.
ClaudechatCopyFigures copiedFigures(const fs::path& folder, const ClaudechatStoreCopy::Budget& budget) {
    ClaudechatCopyFigures figures;
    ChatStoreFiles::walk(folder, [&](const fs::path& path) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            ++figures.copiedFiles;
            figures.copiedBytes += static_cast<std::uint64_t>(status.st_size);
        }
    });
    figures.leftOutFiles = budget.leftOutFiles;
    figures.leftOutBytes = budget.leftOutBytes;
    return figures;
}

ClaudechatReadSummary undecodableSummary(std::int64_t windowMinutes) {
    ClaudechatReadSummary summary;
    summary.store = ClaudechatReadSummary::Store::undecodable;
    summary.windowMinutes = windowMinutes;
    return summary;
}

} // namespace

std::optional<TimePoint> SystemClaudechatStoreReader::newestLogMtime(const fs::path& indexedDBDir,
                                                                     std::string_view origin) {
    std::optional<TimePoint> newest;
    std::error_code error;
    for (fs::directory_iterator it(indexedDBDir / leveldbFolderName(origin), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() != ".log")
            continue;
        if (const auto facts = ChatStoreFiles::facts(it->path()); facts && facts->modifiedAt)
            newest = newest ? std::max(*newest, *facts->modifiedAt) : *facts->modifiedAt;
    }
    return newest;
}

int SystemClaudechatStoreReader::removeStaleCopies() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error)
        return 0;
    int removed = 0;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(copyPrefix) || !isUUIDText(std::string_view(name).substr(copyPrefix.size())))
            continue;
        struct stat status {};
        // Another user's folder, or a link of the same name, is not this user's copy.
        if (::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        if (fs::remove_all(it->path(), ignored) > 0 && !ignored)
            ++removed;
    }
    return removed;
}

std::optional<std::vector<DecodedConversation>> SystemClaudechatStoreReader::readRecent(TimePoint now,
                                                                                        Window window) const {
    return readRecentReport(now, window, true).conversations;
}

ClaudechatReadReport SystemClaudechatStoreReader::readRecentReport(TimePoint now, Window window) const {
    return readRecentReport(now, window, true);
}

ClaudechatReadReport SystemClaudechatStoreReader::readRecentReport(TimePoint now, Window window,
                                                                   bool includeChats) const {
    const auto windowMinutes = static_cast<std::int64_t>(std::trunc(window.count() / 60));
    ClaudechatReadReport report;
    report.cacheReading = ReactQueryCacheReading::unreadable();
    if (includeChats) {
        report.summary = ClaudechatReadSummary{};
        report.summary->windowMinutes = windowMinutes;
    }

    const TemporaryCopy copy;
    if (!copy.folder())
        return report;
    // Only what the read takes is copied, within one budget for the read: the logs and tables the newest
    // first, then, of what is left, the blobs the records moved values to. A file that grew past the size
    // it was taken at is left out.
    ClaudechatStoreCopy::Budget budget;
    const fs::path sourceLevelDB = indexedDBDir_ / leveldbFolderName(origin_);
    const auto sized = [](const fs::path& folder, const std::vector<ClaudechatStoreCopy::File>& files) {
        std::map<fs::path, std::uint64_t> sizes;
        for (const auto& file : files)
            sizes.emplace(folder / file.relative, file.bytes);
        return [sizes = std::move(sizes)](const fs::path& source) -> std::optional<std::size_t> {
            const auto found = sizes.find(source);
            if (found == sizes.end())
                return std::nullopt;
            return static_cast<std::size_t>(found->second);
        };
    };
    const fs::path leveldb = *copy.folder() / leveldbFolderName(origin_);
    if (!ChatStoreFiles::copyFolder(
            sourceLevelDB, leveldb,
            sized(sourceLevelDB, ClaudechatStoreCopy::leveldbFiles(sourceLevelDB, budget))))
        return report;

    LevelDBEntries entries = leveldbEntries(leveldb);
    // The database's id is found among the metadata's keys (those of database 0), so the values can be
    // looked through before the snapshot takes them.
    std::vector<LevelDBSequencedEntry> metadata;
    std::vector<const LevelDBSequencedEntry*> puts;
    for (const auto* files : {&entries.tables, &entries.logs})
        for (const auto& entry : *files) {
            if (const auto ids = IndexedDBSnapshot::prefix(entry.key); ids && ids->database == 0)
                metadata.push_back(entry);
            puts.push_back(&entry);
        }
    const auto storeDatabase = IndexedDBSnapshot(std::move(metadata)).databaseId(conversationStoreName);
    const auto storeBlobName = storeDatabase ? std::optional(lowerHex(*storeDatabase)) : std::nullopt;
    const TimePoint cutoff = now - std::chrono::duration_cast<Duration>(window + futureTolerance);

    const fs::path sourceBlobs = indexedDBDir_ / blobFolderName(origin_);
    const auto chosenBlobs = ClaudechatBlobCopy::chosen(
        sourceBlobs, puts, storeDatabase, includeChats ? std::optional(cutoff) : std::nullopt, budget);
    puts.clear();
    const fs::path blobs = *copy.folder() / blobFolderName(origin_);
    const bool haveBlobs = ChatStoreFiles::copyFolder(sourceBlobs, blobs, sized(sourceBlobs, chosenBlobs));
    report.copy = copiedFigures(*copy.folder(), budget);

    Collection collection;
    std::int64_t position = 0;
    for (const auto& entry : entries.logs) {
        if (entry.op.kind != LevelDBOp::Kind::put)
            continue;
        const std::int64_t order = position++;
        if (!isConversationStoreKey(entry.key, storeDatabase))
            collectMatch(entry.op.value, Source::log(order), collection);
    }
    for (const auto& entry : entries.tables)
        if (entry.op.kind == LevelDBOp::Kind::put && !isConversationStoreKey(entry.key, storeDatabase))
            collectMatch(entry.op.value, Source::table(entry.sequence), collection);
    if (haveBlobs)
        collectBlobMatches(blobs, storeBlobName, collection);

    // Tables before logs, each value moved into the snapshot rather than copied.
    std::vector<LevelDBSequencedEntry> all = std::move(entries.tables);
    all.insert(all.end(), std::make_move_iterator(entries.logs.begin()),
               std::make_move_iterator(entries.logs.end()));
    entries = {};
    const IndexedDBSnapshot snapshot(std::move(all));

    auto cache = ClaudechatCachePick::pickNewest(collection.matches);
    collection.matches.clear();
    const bool holdsCacheRecord = snapshot.holdsRecord(cacheKey);
    if (cache)
        report.cacheReading = ReactQueryCacheReading::decoded(*cache);
    else
        report.cacheReading =
            holdsCacheRecord ? ReactQueryCacheReading::unreadable() : ReactQueryCacheReading::absent();
    if (!includeChats)
        return report;

    ClaudechatConversationStoreRead store;
    if (storeDatabase)
        store = ClaudechatConversationStore::read(snapshot, *storeDatabase, blobs / *storeBlobName, cutoff,
                                                  collection.sparse);

    if (!cache && (holdsCacheRecord || (store.metaCount == 0 && store.treeCount == 0))) {
        report.summary = undecodableSummary(windowMinutes);
        return report;
    }

    const ReactQueryScan scan = ReactQueryNavigator::scan(cache, store.trees);
    std::vector<DecodedConversation> recent;
    for (const DecodedConversation& conversation : scan.conversations) {
        const Window age = now - conversation.lastActivityAt;
        if (age >= -futureTolerance && age < window)
            recent.push_back(conversation);
    }
    std::stable_sort(recent.begin(), recent.end(), [](const auto& left, const auto& right) {
        return left.lastActivityAt > right.lastActivityAt;
    });

    if (scan.chatListRead) {
        report.askingConversations.emplace();
        for (const DecodedConversation& conversation : scan.conversations)
            if (conversation.awaitingInput)
                report.askingConversations->emplace(conversation.id, *conversation.awaitingInput);
    }

    ClaudechatReadSummary& summary = *report.summary;
    using Shape = ClaudechatReadSummary::Shape;
    summary.store = ClaudechatReadSummary::Store::decoded;
    summary.shape = store.metaCount > 0 || store.treeCount > 0 ? Shape::conversationStore
                    : scan.hubTranscripts > 0                  ? Shape::new_
                    : scan.treeTranscripts > 0                 ? Shape::old
                                                               : Shape::unknown;
    summary.queries = scan.queries;
    summary.treeTranscripts = scan.treeTranscripts;
    summary.hubTranscripts = scan.hubTranscripts;
    summary.hubRejected = scan.hubRejected;
    summary.storeTranscripts = scan.storeTranscripts;
    summary.storeMeta = store.metaCount;
    summary.storeTrees = store.treeCount;
    summary.storeAged = store.aged;
    summary.storeSkipped = store.skipped + scan.storeRejected;
    summary.listRows = scan.listRows;
    summary.rowOnly = scan.rowOnly;
    summary.qualifying = static_cast<std::int64_t>(scan.conversations.size());
    summary.fresh = static_cast<std::int64_t>(recent.size());
    summary.running = std::count_if(recent.begin(), recent.end(), [](const auto& c) { return c.isRunning; });
    summary.archivedSkipped = scan.archivedSkipped;
    report.conversations = std::move(recent);
    return report;
}

} // namespace vidav
