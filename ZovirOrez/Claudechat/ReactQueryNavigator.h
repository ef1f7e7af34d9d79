// The chat app's persisted query cache and its conversation store, walked into one row per conversation with
// what the chat cards need: title, last activity, who spoke last, whether the reply finished or asks a
// question, whether the app says it runs or waits for input, and the sessions it links. Pure: values in,
// values out; what it cannot recognise it skips or counts.
#pragma once

#include "ZovirOrez/Claudechat/V8Value.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

enum class MessageRole { human, assistant, other };

/// One chat conversation as found in the cache or the conversation store.
struct DecodedConversation {
    std::string id;
    std::string title;
    /// The latest activity found; `distantPast` when nothing is known.
    TimePoint lastActivityAt = distantPast;
    MessageRole lastMessageRole = MessageRole::other;
    /// False only for an assistant message without a stop reason yet: a reply still being written.
    bool lastMessageComplete = true;
    bool endsWithQuestion = false;
    bool isRunning = false;
    /// At most two, without duplicates.
    std::vector<std::string> linkedSessionIds;
    std::optional<TimePoint> transcriptActivityAt;
    std::optional<PromptKind> awaitingInput;

    friend bool operator==(const DecodedConversation&, const DecodedConversation&) = default;
};

/// One scan with its counters.
struct ReactQueryScan {
    std::vector<DecodedConversation> conversations;
    std::int64_t queries = 0;         ///< entries of the cache's query list
    std::int64_t treeTranscripts = 0; ///< queries decoded as tree transcripts
    std::int64_t hubTranscripts = 0;  ///< "hub_transcript" queries decoded
    std::int64_t hubRejected = 0;     ///< "hub_transcript" queries refused
    std::int64_t storeTranscripts = 0;
    std::int64_t storeRejected = 0;
    std::int64_t listRows = 0; ///< distinct chat-list row ids
    bool chatListRead = false; ///< a chat-list query with a paged result was there
    std::int64_t rowOnly = 0;  ///< conversations made from a chat-list row alone
    std::int64_t archivedSkipped = 0;

    friend bool operator==(const ReactQueryScan&, const ReactQueryScan&) = default;
};

/// How reading the persisted cache ended.
struct ReactQueryCacheReading {
    enum class Kind {
        decoded,    ///< `cache` holds the decoded persisted client
        unreadable, ///< a "react-query-cache" record exists but nothing decoded, or the store could not be
                    ///< read
        absent      ///< no such record
    };

    Kind kind = Kind::absent;
    V8Value cache;

    static ReactQueryCacheReading decoded(V8Value cache) { return {Kind::decoded, std::move(cache)}; }
    static ReactQueryCacheReading unreadable() { return {Kind::unreadable, {}}; }
    static ReactQueryCacheReading absent() { return {Kind::absent, {}}; }

    friend bool operator==(const ReactQueryCacheReading& left, const ReactQueryCacheReading& right) {
        return left.kind == right.kind && (left.kind != Kind::decoded || left.cache == right.cache);
    }
};

namespace ReactQueryNavigator {

/// The conversations of the persisted client (or of none) and of the conversation store's tree values. Never
/// fails.
[[nodiscard]] ReactQueryScan scan(const std::optional<V8Value>& client,
                                  const std::vector<V8Value>& storeRecords);

/// The conversations of the persisted client alone.
[[nodiscard]] std::vector<DecodedConversation> conversations(const V8Value& client);

} // namespace ReactQueryNavigator

} // namespace vidav
