#include "Vidav/Visibility/ReturningInteractionMemo.h"

#include <utility>

namespace vidav {

const TranscriptInteraction::Newest*
ReturningInteractionMemo::answer(const std::string& path, const std::optional<TranscriptFacts>& facts,
                                 long long windowHours) const {
    const auto found = entries_.find(path);
    if (found == entries_.end())
        return nullptr;
    const Entry& entry = found->second;
    const TranscriptFacts now = facts.value_or(TranscriptFacts{});
    if (entry.mtime != now.modifiedAt || entry.size != now.size || entry.windowHours != windowHours)
        return nullptr;
    return &entry.value;
}

void ReturningInteractionMemo::store(const std::string& path, const std::optional<TranscriptFacts>& facts,
                                     long long windowHours, TranscriptInteraction::Newest value) {
    const TranscriptFacts read = facts.value_or(TranscriptFacts{});
    entries_.insert_or_assign(path, Entry{read.modifiedAt, read.size, windowHours, std::move(value)});
}

void ReturningInteractionMemo::prune(const std::set<std::string>& keeping) {
    std::erase_if(entries_, [&](const auto& entry) { return !keeping.contains(entry.first); });
}

} // namespace vidav
