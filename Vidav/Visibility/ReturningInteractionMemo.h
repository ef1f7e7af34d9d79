// What the returning check last learnt from each transcript, so that a card stamped again over an unchanged
// transcript and return window costs a file-status call instead of a tail read of up to 4 MiB.
#pragma once

#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/TranscriptInteraction.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vidav {

/// A transcript's modification time (absent when its status gave none) and size in bytes.
struct TranscriptFacts {
    std::optional<TimePoint> modifiedAt;
    std::uint64_t size = 0;
    bool operator==(const TranscriptFacts&) const = default;
};

class ReturningInteractionMemo {
public:
    struct Entry {
        std::optional<TimePoint> mtime; ///< when the file was read; absent when its status gave none
        std::uint64_t size = 0;         ///< 0 when its status gave none
        long long windowHours = 0;      ///< the return window the answer was computed with
        TranscriptInteraction::Newest value;
        bool operator==(const Entry&) const = default;
    };

    /// The stored answer for `path` when it was read with the same facts (missing facts count as no time
    /// and size 0) and the same window; none otherwise.
    const TranscriptInteraction::Newest*
    answer(const std::string& path, const std::optional<TranscriptFacts>& facts, long long windowHours) const;
    /// Replaces the entry of `path`.
    void store(const std::string& path, const std::optional<TranscriptFacts>& facts, long long windowHours,
               TranscriptInteraction::Newest value);
    /// Drops every entry whose path is not in `keeping`.
    void prune(const std::set<std::string>& keeping);
    /// Drops the entry of `path`, if any.
    void forget(const std::string& path) { entries_.erase(path); }

    const std::map<std::string, Entry>& entries() const { return entries_; }

private:
    std::map<std::string, Entry> entries_;
};

} // namespace vidav
