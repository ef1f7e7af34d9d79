#include "Vidav/SessionFacts/TranscriptScanMemo.h"

#include <sys/stat.h>

namespace vidav {

TranscriptScanMemo::Recent::Recent(std::optional<std::string> model, const std::vector<ChatMessage>& rows)
    : model(std::move(model)) {
    bytes = this->model ? this->model->size() : 0;
    messages.reserve(rows.size());
    for (const ChatMessage& row : rows) {
        messages.emplace_back(row.isUser, row.text);
        bytes += row.text.size();
    }
}

TranscriptScanMemo& TranscriptScanMemo::shared() {
    static TranscriptScanMemo memo;
    return memo;
}

std::optional<TranscriptScanMemo::FileStamp> TranscriptScanMemo::stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size),
                     info.st_mtim.tv_sec,
                     info.st_mtim.tv_nsec,
                     info.st_ctim.tv_sec,
                     info.st_ctim.tv_nsec};
}

template <typename Part>
std::optional<Part> TranscriptScanMemo::lookup(const std::string& path, const FileStamp& stamp,
                                               std::optional<Part> Entry::*part) {
    const std::lock_guard guard(lock_);
    const Entry* entry = table_.peek(path);
    if (entry == nullptr || entry->stamp != stamp || !(entry->*part))
        return std::nullopt;
    table_.markUsed(path);
    return entry->*part;
}

void TranscriptScanMemo::store(const std::string& path, const FileStamp& stamp,
                               const std::function<void(Entry&)>& set) {
    const std::lock_guard guard(lock_);
    const Entry* stored = table_.peek(path);
    Entry entry = stored != nullptr && stored->stamp == stamp ? *stored : Entry{stamp, {}, {}};
    set(entry);
    const std::size_t weight = entry.weight();
    table_.store(path, std::move(entry), weight);
}

TranscriptRows TranscriptScanMemo::recent(const std::string& path, const RecentReader& read) {
    const auto fileStamp = stamp(path);
    if (!fileStamp)
        return read(path);
    if (const auto hit = lookup(path, *fileStamp, &Entry::recent)) {
        TranscriptRows rows;
        rows.model = hit->model;
        rows.rows.reserve(hit->messages.size());
        for (const auto& [isUser, text] : hit->messages)
            rows.rows.emplace_back(isUser, text);
        return rows;
    }
    TranscriptRows rows = read(path);
    if (!rows.model && rows.rows.empty())
        return rows;
    store(path, *fileStamp, [&](Entry& entry) { entry.recent.emplace(rows.model, rows.rows); });
    return rows;
}

std::optional<std::string> TranscriptScanMemo::entrypoint(const std::string& path,
                                                          const EntrypointReader& read) {
    const auto fileStamp = stamp(path);
    if (!fileStamp)
        return read(path);
    if (auto hit = lookup(path, *fileStamp, &Entry::entrypoint))
        return hit;
    auto value = read(path);
    if (value)
        store(path, *fileStamp, [&](Entry& entry) { entry.entrypoint = value; });
    return value;
}

std::size_t TranscriptScanMemo::count() const {
    const std::lock_guard guard(lock_);
    return table_.size();
}

std::size_t TranscriptScanMemo::totalBytes() const {
    const std::lock_guard guard(lock_);
    return table_.totalWeight();
}

} // namespace vidav
