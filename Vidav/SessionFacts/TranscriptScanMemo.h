// What the discovery scans last read of each Claude transcript (its model and recent rows, its entrypoint),
// kept with the stamp of the file so that an unchanged transcript costs one stat(2) per scan, not a read.
#pragma once

#include "ZovirOrez/Support/WeightedLRUTable.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

/// Safe from any thread: one lock guards the table, and neither stat(2) nor the caller's read runs under it,
/// so two threads that miss together each read and the later store wins.
class TranscriptScanMemo {
public:
    /// The change stamp of a file, from stat(2) following links. Two stamps are equal only when all seven
    /// fields are, so an appended file, a file rewritten in place with its size kept (new times) and a file
    /// replaced by another (new inode) all count as changed.
    struct FileStamp {
        std::int64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t mtimeSeconds = 0;
        std::int64_t mtimeNanoseconds = 0;
        std::int64_t ctimeSeconds = 0;
        std::int64_t ctimeNanoseconds = 0;

        bool operator==(const FileStamp&) const = default;
    };

    static constexpr std::size_t defaultCapacity = 32;
    static constexpr std::size_t defaultByteBudget = 4'194'304;

    using RecentReader = std::function<TranscriptRows(const std::string& path)>;
    using EntrypointReader = std::function<std::optional<std::string>(const std::string& path)>;

    explicit TranscriptScanMemo(std::size_t capacity = defaultCapacity,
                                std::size_t byteBudget = defaultByteBudget)
        : table_(capacity, byteBudget) {}

    /// The one memo the discovery scans share; it lives as long as the process.
    static TranscriptScanMemo& shared();

    /// Absent when the file's status cannot be read (missing, no permission).
    static std::optional<FileStamp> stamp(const std::string& path);

    /// The transcript's model and recent rows, remembered or from `read`. A hit hands out fresh row ids; a
    /// read with neither a model nor a row, or of a file without a stamp, is not remembered.
    TranscriptRows recent(const std::string& path, const RecentReader& read);
    /// The transcript's entrypoint, remembered or from `read`; an absent one is read again next time.
    std::optional<std::string> entrypoint(const std::string& path, const EntrypointReader& read);

    std::size_t count() const;
    /// The bytes of text remembered: the rows' texts and models, and the entrypoints.
    std::size_t totalBytes() const;

private:
    struct Recent {
        std::optional<std::string> model;
        std::vector<std::pair<bool, std::string>> messages; ///< is the person's, text
        std::size_t bytes = 0;

        Recent(std::optional<std::string> model, const std::vector<ChatMessage>& rows);
    };
    /// Both results for one path; either may be absent. It weighs the bytes of both.
    struct Entry {
        FileStamp stamp;
        std::optional<Recent> recent;
        std::optional<std::string> entrypoint;

        std::size_t weight() const {
            return (recent ? recent->bytes : 0) + (entrypoint ? entrypoint->size() : 0);
        }
    };

    /// The remembered entry when it holds the part asked for under `stamp`, then marked used.
    template <typename Part>
    std::optional<Part> lookup(const std::string& path, const FileStamp& stamp,
                               std::optional<Part> Entry::*part);
    /// Sets one part, on the stored entry when its stamp is `stamp`, else on a fresh one.
    void store(const std::string& path, const FileStamp& stamp, const std::function<void(Entry&)>& set);

    mutable std::mutex lock_;
    WeightedLRUTable<Entry> table_;
};

} // namespace vidav
