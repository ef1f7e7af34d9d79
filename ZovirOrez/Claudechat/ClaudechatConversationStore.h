// The chat app's newer conversation store, the IndexedDB database "claude-conversation-store": a "trees"
// record per conversation (its message tree, or a marker when the tree lives in a blob file) and a "meta"
// record. Picks the conversations that are chats, not deleted and updated at or after a cutoff, and counts
// what it saw.
#pragma once

#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"
#include "ZovirOrez/Claudechat/V8Deserializer.h"
#include "ZovirOrez/Claudechat/V8Value.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vidav {

struct ClaudechatConversationStoreRead {
    std::vector<V8Value> trees; ///< the accepted tree values in record key order
    std::int64_t metaCount = 0;
    std::int64_t treeCount = 0;
    std::int64_t aged = 0;    ///< passed over as too old, blob-held trees without a recent blob file included
    std::int64_t skipped = 0; ///< passed over for every other reason

    friend bool operator==(const ClaudechatConversationStoreRead&,
                           const ClaudechatConversationStoreRead&) = default;
};

namespace ClaudechatConversationStore {

/// The products that count as chats.
inline constexpr std::array<std::string_view, 2> chatProducts{"chat", "hub"};

/// The store's recent chat trees. `blobDir` is the database's blob folder (the store reader's copy), read
/// only when a tree record points into it. Never fails.
[[nodiscard]] ClaudechatConversationStoreRead read(const IndexedDBSnapshot& snapshot, std::uint64_t database,
                                                   const std::optional<std::filesystem::path>& blobDir,
                                                   TimePoint cutoff);
/// The same, its values decoded within the sparse slots left to one read of the store.
[[nodiscard]] ClaudechatConversationStoreRead read(const IndexedDBSnapshot& snapshot, std::uint64_t database,
                                                   const std::optional<std::filesystem::path>& blobDir,
                                                   TimePoint cutoff, V8Deserializer::SparseAllowance& sparse);

} // namespace ClaudechatConversationStore

} // namespace vidav
