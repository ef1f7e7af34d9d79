#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"

#include "ZovirOrez/Claudechat/ChatStoreTime.h"
#include "ZovirOrez/Claudechat/V8Reading.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vidav::ReactQueryNavigator {

namespace {

using namespace V8Reading;

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// One scan's walk. A value refers to a node again by reference, so a few KB can name one query, page or
// row hundreds of times at each level and multiply a walk of every reference: each query, state, page and
// row node is taken once, and the steps through arrays stop at a number in proportion to the distinct nodes,
// which the value's bytes bound.
class Walk {
public:
    static constexpr std::int64_t stepsPerNode = 16;
    static constexpr std::int64_t freeSteps = 65536;

    explicit Walk(std::int64_t distinctNodes) : stepsLeft_(stepsPerNode * distinctNodes + freeSteps) {}

    /// True the first time a node is met; a value of no node (a number, a flag) is always new.
    bool first(const V8Value& value) {
        const void* node = value.node();
        return node == nullptr || seen_.insert(node).second;
    }
    /// One more step through an array; false once the walk has used them all.
    bool step() { return stepsLeft_-- > 0; }

private:
    std::unordered_set<const void*> seen_;
    std::int64_t stepsLeft_;
};

// The distinct nodes under the roots, each counted once however often it is referred to.
std::int64_t distinctNodes(std::vector<const V8Value*> pending) {
    std::unordered_set<const void*> seen;
    while (!pending.empty()) {
        const V8Value* value = pending.back();
        pending.pop_back();
        const void* node = value->node();
        if (node == nullptr || !seen.insert(node).second)
            continue;
        if (const V8Value::Members* members = value->members())
            for (const auto& member : *members)
                pending.push_back(&member.second);
        if (const V8Value::Elements* elements = value->elements())
            for (const V8Value& element : *elements)
                pending.push_back(&element);
    }
    return static_cast<std::int64_t>(seen.size());
}

struct ListRow {
    std::string id;
    std::string name;
    bool isArchived = false;
    bool isTemporary = false;
    bool isRunning = false;
    std::optional<TimePoint> updatedAt;
    std::optional<TimePoint> settledAt;
    std::optional<TimePoint> startedAt;
    std::vector<std::string> linkedSessionIds;
    std::optional<PromptKind> awaitingInput;
    double snapshotAt = minusInfinity; ///< the list query's fetch time in milliseconds
};

struct Transcript {
    /// Also the tie-break between transcripts fetched at the same time: the lower wins.
    enum class Kind { tree = 0, hub = 1, store = 2 };

    std::string id;
    Kind kind = Kind::tree;
    std::string title;
    TimePoint lastActivityAt = distantPast;
    std::optional<double> dataUpdatedAt; ///< milliseconds since 1970
    MessageRole role = MessageRole::other;
    bool complete = true;
    bool endsWithQuestion = false;
    std::optional<TimePoint> messageActivityAt;
    bool putAway = false; ///< the stored conversation is archived or temporary
};

std::optional<TimePoint> timestamp(const V8Value* value) {
    const std::string* text = stringOf(value);
    return text ? ChatStoreTime::parseTimestamp(*text) : std::nullopt;
}

std::optional<TimePoint> later(std::optional<TimePoint> left, std::optional<TimePoint> right) {
    if (!left)
        return right;
    if (!right)
        return left;
    return std::max(*left, *right);
}

bool endsWithQuestionMark(std::string_view text) {
    return trimmed(text).ends_with('?');
}

MessageRole messageRole(const V8Value* sender) {
    const std::string* text = stringOf(sender);
    if (text && *text == "human")
        return MessageRole::human;
    if (text && *text == "assistant")
        return MessageRole::assistant;
    return MessageRole::other;
}

bool hasStopReason(const V8Value& message) {
    const V8Value* reason = message.member("stop_reason");
    return reason && reason->kind() != V8Value::Kind::null && reason->kind() != V8Value::Kind::undefined;
}

struct Signals {
    MessageRole role = MessageRole::other;
    bool complete = true;
    bool question = false;
};

// Tree transcripts: the array's last element is the last message.
Signals lastMessageSignals(const V8Value::Elements& messages) {
    if (messages.empty())
        return {};
    const V8Value& last = messages.back();
    const MessageRole role = messageRole(last.member("sender"));
    if (role != MessageRole::assistant)
        return {role, true, false};
    const std::string* text = stringOf(last.member("text"));
    return {role, hasStopReason(last), text && endsWithQuestionMark(*text)};
}

const V8Value* lastHubMessage(const V8Value::Elements& messages, Walk& walk) {
    if (messages.empty())
        return nullptr;
    const V8Value* best = nullptr;
    double bestIndex = 0;
    for (const V8Value& message : messages) {
        if (!walk.step())
            break;
        const auto index =
            numberOf(message.kind() == V8Value::Kind::object ? message.member("index") : nullptr);
        if (!index)
            continue;
        if (!best || *index >= bestIndex) {
            best = &message;
            bestIndex = *index;
        }
    }
    return best ? best : &messages.back();
}

std::string_view hubMessageText(const V8Value& message, Walk& walk) {
    if (message.kind() != V8Value::Kind::object)
        return {};
    const V8Value::Elements* content = elementsOf(message.member("content"));
    if (content && !content->empty()) {
        for (auto block = content->rbegin(); block != content->rend() && walk.step(); ++block) {
            const std::string* type = stringOf(block->member("type"));
            if (block->kind() == V8Value::Kind::object && type && *type == "text") {
                const std::string* text = stringOf(block->member("text"));
                return text ? std::string_view(*text) : std::string_view();
            }
        }
    }
    const std::string* text = stringOf(message.member("text"));
    return text ? std::string_view(*text) : std::string_view();
}

std::optional<TimePoint> messageClock(const V8Value* message) {
    if (!message || message->kind() != V8Value::Kind::object)
        return std::nullopt;
    return later(timestamp(message->member("created_at")), timestamp(message->member("updated_at")));
}

TimePoint hubFreshness(const V8Value* last) {
    return messageClock(last).value_or(distantPast);
}

std::optional<TimePoint> millisecondsAsTime(std::optional<double> milliseconds) {
    return milliseconds ? ChatStoreTime::fromSeconds(*milliseconds / 1000) : std::nullopt;
}

TimePoint freshness(const V8Value& state, const V8Value& data, const V8Value::Elements& messages) {
    auto latest = millisecondsAsTime(numberOf(state.member("dataUpdatedAt")));
    latest = later(latest, timestamp(data.member("updated_at")));
    if (!messages.empty())
        latest = later(latest, timestamp(messages.back().member("updated_at")));
    return latest.value_or(distantPast);
}

// The role and question of a hub-shaped last message (hub transcripts and store records).
void takeHubMessage(const V8Value* message, Transcript& transcript, Walk& walk) {
    transcript.role = message ? messageRole(message->member("sender")) : MessageRole::other;
    transcript.endsWithQuestion =
        transcript.role == MessageRole::assistant && endsWithQuestionMark(hubMessageText(*message, walk));
    transcript.complete = true;
    transcript.lastActivityAt = hubFreshness(message);
    transcript.messageActivityAt = messageClock(message);
}

std::optional<Transcript> decodeTree(const V8Value& query) {
    const V8Value* state = query.member("state");
    const V8Value* data = state ? state->member("data") : nullptr;
    const std::string* uuid = data ? stringOf(data->member("uuid")) : nullptr;
    const V8Value::Elements* messages = data ? elementsOf(data->member("chat_messages")) : nullptr;
    if (!uuid || !messages)
        return std::nullopt;
    Transcript transcript;
    transcript.id = *uuid;
    transcript.kind = Transcript::Kind::tree;
    if (const std::string* name = stringOf(data->member("name")))
        transcript.title = *name;
    transcript.lastActivityAt = freshness(*state, *data, *messages);
    const Signals signals = lastMessageSignals(*messages);
    transcript.role = signals.role;
    transcript.complete = signals.complete;
    transcript.endsWithQuestion = signals.question;
    transcript.dataUpdatedAt = numberOf(state->member("dataUpdatedAt"));
    transcript.messageActivityAt = messages->empty() ? std::nullopt : messageClock(&messages->back());
    return transcript;
}

bool isVersionOne(const V8Value* number) {
    const auto value = numberOf(number);
    return value && *value == 1;
}

std::optional<Transcript> decodeHub(const V8Value& query, Walk& walk) {
    const V8Value::Elements* key = elementsOf(query.member("queryKey"));
    if (!key || key->size() < 3)
        return std::nullopt;
    const std::string* uuid = stringOf((*key)[2].member("uuid"));
    if (!uuid || uuid->empty())
        return std::nullopt;
    const V8Value* state = query.member("state");
    const V8Value* data = state ? state->member("data") : nullptr;
    if (!data || !isVersionOne(data->member("v")) || !numberOf(data->member("treeSize")))
        return std::nullopt;
    const V8Value::Elements* messages = elementsOf(data->member("messages"));
    if (!messages)
        return std::nullopt;
    Transcript transcript;
    transcript.id = *uuid;
    transcript.kind = Transcript::Kind::hub;
    takeHubMessage(lastHubMessage(*messages, walk), transcript, walk);
    transcript.dataUpdatedAt = numberOf(state->member("dataUpdatedAt"));
    return transcript;
}

std::optional<Transcript> decodeStoreRecord(const V8Value& record, Walk& walk) {
    const std::string* uuid = stringOf(record.member("conversationUuid"));
    const V8Value* tree = record.member("tree");
    if (!uuid || uuid->empty() || !tree)
        return std::nullopt;
    Transcript transcript;
    transcript.id = *uuid;
    transcript.kind = Transcript::Kind::store;
    transcript.dataUpdatedAt = numberOf(record.member("fetchedAt"));
    const std::string* productText = stringOf(record.member("product"));
    const std::string_view product = productText ? std::string_view(*productText) : "chat";
    if (product == "chat") {
        const V8Value::Elements* messages = elementsOf(tree->member("chat_messages"));
        if (!messages)
            return std::nullopt;
        if (const std::string* treeUuid = stringOf(tree->member("uuid")); treeUuid && *treeUuid != *uuid)
            return std::nullopt;
        const V8Value* message = nullptr;
        if (const std::string* leaf = stringOf(tree->member("current_leaf_message_uuid"))) {
            for (const V8Value& element : *messages) {
                if (!walk.step())
                    break;
                const std::string* elementUuid = stringOf(element.member("uuid"));
                if (element.kind() == V8Value::Kind::object && elementUuid && *elementUuid == *leaf) {
                    message = &element;
                    break;
                }
            }
        }
        if (!message)
            message = lastHubMessage(*messages, walk);
        if (const std::string* name = stringOf(tree->member("name")))
            transcript.title = *name;
        takeHubMessage(message, transcript, walk);
        transcript.putAway = isTrue(tree->member("is_archived")) || isTrue(tree->member("is_temporary"));
        return transcript;
    }
    if (product == "hub") {
        const V8Value::Elements* messages = elementsOf(tree->member("messages"));
        if (!isVersionOne(tree->member("v")) || !messages || !numberOf(tree->member("treeSize")))
            return std::nullopt;
        if (const std::string* treeUuid = stringOf(tree->member("conversationUuid"));
            treeUuid && *treeUuid != *uuid)
            return std::nullopt;
        takeHubMessage(lastHubMessage(*messages, walk), transcript, walk);
        return transcript;
    }
    return std::nullopt;
}

std::vector<std::string> sessionLinks(const V8Value& row) {
    std::vector<std::string> links;
    for (const char* key : {"workspace_session_id", "session_id"}) {
        const std::string* text = stringOf(row.member(key));
        if (!text)
            continue;
        std::string_view link = *text;
        if (link.starts_with("local_"))
            link.remove_prefix(6);
        if (!link.empty() && std::find(links.begin(), links.end(), link) == links.end())
            links.emplace_back(link);
    }
    return links;
}

std::optional<PromptKind> awaitingInput(const V8Value& row) {
    if (!isTrue(row.member("needs_input")))
        return std::nullopt;
    const std::string* kind = stringOf(row.member("needs_input_kind"));
    return kind && *kind == "question" ? PromptKind::question : PromptKind::permission;
}

std::vector<ListRow> listRows(const V8Value& query, Walk& walk) {
    const V8Value* state = query.member("state");
    if (!state || state->kind() != V8Value::Kind::object)
        return {};
    const V8Value* data = state->member("data");
    if (!data)
        return {};
    const double snapshotAt = numberOf(state->member("dataUpdatedAt")).value_or(minusInfinity);
    std::vector<const V8Value*> items;
    const auto take = [&](const V8Value::Elements& some) {
        for (const V8Value& item : some) {
            if (!walk.step())
                return;
            if (walk.first(item))
                items.push_back(&item);
        }
    };
    if (const V8Value::Elements* pages = elementsOf(data->member("pages")))
        for (const V8Value& page : *pages) {
            if (!walk.step())
                break;
            if (!walk.first(page))
                continue;
            if (const V8Value::Elements* pageItems = elementsOf(page.member("data")))
                take(*pageItems);
        }
    if (const V8Value::Elements* own = elementsOf(data->member("data")))
        take(*own);

    std::vector<ListRow> rows;
    for (const V8Value* item : items) {
        const std::string* uuid = stringOf(item->member("uuid"));
        if (!uuid || uuid->empty())
            continue;
        ListRow row;
        row.id = *uuid;
        if (const std::string* name = stringOf(item->member("name")))
            row.name = *name;
        row.isArchived = isTrue(item->member("is_archived"));
        row.isTemporary = isTrue(item->member("is_temporary"));
        const std::string* live = stringOf(item->member("live_status"));
        row.isRunning = live && *live == "running";
        row.updatedAt = timestamp(item->member("updated_at"));
        row.settledAt = timestamp(item->member("last_settled_at"));
        row.startedAt = timestamp(item->member("live_status_started_at"));
        row.linkedSessionIds = sessionLinks(*item);
        row.awaitingInput = awaitingInput(*item);
        row.snapshotAt = snapshotAt;
        rows.push_back(std::move(row));
    }
    return rows;
}

const Transcript& preferred(const Transcript& stored, const Transcript& incoming) {
    const double storedAt = stored.dataUpdatedAt.value_or(minusInfinity);
    const double incomingAt = incoming.dataUpdatedAt.value_or(minusInfinity);
    if (incomingAt > storedAt)
        return incoming;
    if (storedAt > incomingAt)
        return stored;
    return static_cast<int>(incoming.kind) < static_cast<int>(stored.kind) ? incoming : stored;
}

/// The row's own activity: its update, its settling and, while it runs, its start.
std::optional<TimePoint> rowActivity(const ListRow& row) {
    auto latest = later(row.updatedAt, row.settledAt);
    return row.isRunning ? later(latest, row.startedAt) : latest;
}

} // namespace

ReactQueryScan scan(const std::optional<V8Value>& client, const std::vector<V8Value>& storeRecords) {
    ReactQueryScan result;
    const V8Value* clientState = client ? client->member("clientState") : nullptr;
    const V8Value::Elements* queries = clientState ? elementsOf(clientState->member("queries")) : nullptr;
    static const V8Value::Elements none;
    if (!queries)
        queries = &none;
    result.queries = static_cast<std::int64_t>(queries->size());
    std::vector<const V8Value*> roots;
    if (client)
        roots.push_back(&*client);
    for (const V8Value& record : storeRecords)
        roots.push_back(&record);
    Walk walk(distinctNodes(std::move(roots)));

    std::unordered_map<std::string, std::string> titles;
    std::unordered_map<std::string, Transcript> transcripts;
    std::vector<std::string> transcriptOrder;
    std::unordered_map<std::string, ListRow> rows;
    std::vector<std::string> rowOrder;

    const auto add = [&](Transcript transcript) {
        if (!transcript.title.empty() && !titles.contains(transcript.id))
            titles.emplace(transcript.id, transcript.title);
        const auto found = transcripts.find(transcript.id);
        if (found == transcripts.end()) {
            transcriptOrder.push_back(transcript.id);
            transcripts.emplace(transcript.id, std::move(transcript));
        } else if (&preferred(found->second, transcript) == &transcript) {
            found->second = std::move(transcript);
        }
    };

    for (const V8Value& query : *queries) {
        // A query or a state met again would give what it gave the first time.
        if (!walk.step())
            break;
        if (!walk.first(query))
            continue;
        if (const V8Value* state = query.member("state"); state && !walk.first(*state))
            continue;
        if (auto tree = decodeTree(query)) {
            ++result.treeTranscripts;
            add(std::move(*tree));
            continue;
        }
        const V8Value::Elements* key = elementsOf(query.member("queryKey"));
        const std::string* name = key && !key->empty() ? stringOf(&key->front()) : nullptr;
        if (!name)
            continue;
        if (*name == "hub_transcript") {
            if (auto hub = decodeHub(query, walk)) {
                ++result.hubTranscripts;
                add(std::move(*hub));
            } else {
                ++result.hubRejected;
            }
        } else if (*name == "chat_conversation_list") {
            const V8Value* state = query.member("state");
            const V8Value* data = state ? state->member("data") : nullptr;
            if (data && elementsOf(data->member("pages")))
                result.chatListRead = true;
            for (ListRow& row : listRows(query, walk)) {
                const auto found = rows.find(row.id);
                if (found == rows.end()) {
                    rowOrder.push_back(row.id);
                    rows.emplace(row.id, std::move(row));
                } else if (row.snapshotAt > found->second.snapshotAt) {
                    found->second = std::move(row);
                }
            }
        }
    }
    for (const V8Value& record : storeRecords) {
        if (auto transcript = decodeStoreRecord(record, walk)) {
            ++result.storeTranscripts;
            add(std::move(*transcript));
        } else {
            ++result.storeRejected;
        }
    }
    result.listRows = static_cast<std::int64_t>(rows.size());

    for (const std::string& id : transcriptOrder) {
        const Transcript& transcript = transcripts.at(id);
        const auto rowFound = rows.find(id);
        const ListRow* row = rowFound == rows.end() ? nullptr : &rowFound->second;
        if (transcript.putAway || (row && (row->isArchived || row->isTemporary))) {
            ++result.archivedSkipped;
            continue;
        }
        DecodedConversation conversation;
        conversation.id = id;
        conversation.lastActivityAt = transcript.lastActivityAt;
        if (row)
            if (const auto activity = rowActivity(*row); activity && *activity > conversation.lastActivityAt)
                conversation.lastActivityAt = *activity;
        if (const auto title = titles.find(id); title != titles.end())
            conversation.title = title->second;
        else if (row)
            conversation.title = row->name;
        conversation.lastMessageRole = transcript.role;
        conversation.lastMessageComplete = transcript.complete;
        conversation.endsWithQuestion = transcript.endsWithQuestion;
        if (row) {
            conversation.isRunning = row->isRunning;
            conversation.linkedSessionIds = row->linkedSessionIds;
            conversation.awaitingInput = row->awaitingInput;
        }
        conversation.transcriptActivityAt = transcript.messageActivityAt;
        result.conversations.push_back(std::move(conversation));
    }
    for (const std::string& id : rowOrder) {
        const ListRow& row = rows.at(id);
        if (transcripts.contains(id) || row.isArchived || row.isTemporary)
            continue;
        ++result.rowOnly;
        DecodedConversation conversation;
        conversation.id = id;
        conversation.title = row.name;
        conversation.lastActivityAt = rowActivity(row).value_or(distantPast);
        conversation.isRunning = row.isRunning;
        conversation.linkedSessionIds = row.linkedSessionIds;
        conversation.awaitingInput = row.awaitingInput;
        result.conversations.push_back(std::move(conversation));
    }
    return result;
}

std::vector<DecodedConversation> conversations(const V8Value& client) {
    return scan(client, {}).conversations;
}

} // namespace vidav::ReactQueryNavigator
