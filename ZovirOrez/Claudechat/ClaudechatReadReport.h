// What one read of the chat app's store ends in: the recent conversations, the counts of the read with their
// one diagnostic line, the reading of the persisted query cache, and the conversations that wait for the
// user.
#pragma once

#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct ClaudechatReadSummary {
    /// How the store read ended.
    enum class Store {
        decoded,    ///< copied, and something was scanned
        absent,     ///< copying the store failed
        undecodable ///< copied, but no readable cache and no conversation-store data, or a cache record
                    ///< unread
    };
    /// Which layout the conversations came from.
    enum class Shape { old, new_, unknown, conversationStore };

    friend constexpr std::array<EnumName<Store>, 3> enumNames(Store) {
        return {
            {{Store::decoded, "decoded"}, {Store::absent, "absent"}, {Store::undecodable, "undecodable"}}};
    }
    friend constexpr std::array<EnumName<Shape>, 4> enumNames(Shape) {
        return {{{Shape::old, "old"},
                 {Shape::new_, "new"},
                 {Shape::unknown, "unknown"},
                 {Shape::conversationStore, "conversation-store"}}};
    }

    Store store = Store::absent;
    Shape shape = Shape::unknown;
    std::int64_t queries = 0;
    std::int64_t treeTranscripts = 0;
    std::int64_t hubTranscripts = 0;
    std::int64_t hubRejected = 0;
    std::int64_t storeTranscripts = 0;
    std::int64_t storeMeta = 0;
    std::int64_t storeTrees = 0;
    std::int64_t storeAged = 0;
    /// The store's own passes plus the records the scan refused.
    std::int64_t storeSkipped = 0;
    std::int64_t listRows = 0;
    std::int64_t rowOnly = 0;
    std::int64_t qualifying = 0;
    std::int64_t fresh = 0;
    std::int64_t running = 0;
    std::int64_t archivedSkipped = 0;
    std::int64_t windowMinutes = 0;

    /// The read's diagnostic line, "claudechat read: store=…".
    [[nodiscard]] std::string logLine() const;

    friend bool operator==(const ClaudechatReadSummary&, const ClaudechatReadSummary&) = default;
};

/// What a read copied of the store, and what its budget left out of the copy.
struct ClaudechatCopyFigures {
    std::int64_t copiedFiles = 0;
    std::uint64_t copiedBytes = 0;
    std::int64_t leftOutFiles = 0;
    std::uint64_t leftOutBytes = 0;

    /// The line that says what the budget left out, "claudechat read: …", for a read that left out any.
    [[nodiscard]] std::string logLine(std::uint64_t budgetBytes) const;

    friend bool operator==(const ClaudechatCopyFigures&, const ClaudechatCopyFigures&) = default;
};

struct ClaudechatReadReport {
    /// Newest first; nothing when the read has no answer (an empty list: nothing is recent).
    std::optional<std::vector<DecodedConversation>> conversations;
    /// Nothing when chats were not asked for.
    std::optional<ClaudechatReadSummary> summary;
    ReactQueryCacheReading cacheReading = ReactQueryCacheReading::unreadable();
    /// Every conversation of the read that waits for input; nothing (not empty) when the chat list was not
    /// read.
    std::optional<std::map<std::string, PromptKind>> askingConversations;
    ClaudechatCopyFigures copy;

    friend bool operator==(const ClaudechatReadReport&, const ClaudechatReadReport&) = default;
};

} // namespace vidav
