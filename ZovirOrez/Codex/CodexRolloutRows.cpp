#include "ZovirOrez/Codex/CodexRolloutRows.h"

#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/CodexInjectedContext.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <vector>

namespace vidav::CodexRolloutRows {
namespace {

using namespace transcript_json;
using Lines = std::vector<std::pair<std::size_t, std::string>>;

struct RolloutRowScan {
    Lines eventUser;
    Lines responseUser;
    Lines assistant;
    std::optional<std::string> turnModel;
    std::optional<std::string> sessionModel;
};

std::optional<std::string> trimmedModel(const JSONValue* payload) {
    const auto model = recordTextMember(payload, "model");
    return model ? trimmedNonEmpty(*model) : std::nullopt;
}

/// The first non-empty "text" of a "UserMessage" item, unless it is context Codex injected.
std::optional<std::string> completedUserItemText(const JSONValue* payload) {
    const JSONValue* item = recordObjectMember(payload, "item");
    const JSONValue* content = recordMember(item, "content");
    if (recordTextMember(item, "type") != "UserMessage" || !content || !content->is_array())
        return std::nullopt;
    for (const JSONValue& element : *content) {
        if (recordTextMember(&element, "type") != "text")
            continue;
        if (auto text = recordNonEmptyText(&element, "text"))
            return CodexInjectedContext::isInjectedWrapper(*text) ? std::nullopt : std::move(text);
    }
    return std::nullopt;
}

/// The user's own "input_text" of a user response item: by the item kinds when Codex gave one per element,
/// else every text that is not injected context.
std::optional<std::string> responseUserText(const JSONValue* payload, const JSONValue& content) {
    const JSONValue* kinds = recordMember(
        recordObjectMember(payload, "internal_chat_message_metadata_passthrough"), "content_item_kinds");
    if (kinds && (!kinds->is_array() || kinds->size() != content.size()))
        kinds = nullptr;
    for (std::size_t index = 0; index < content.size(); ++index) {
        const JSONValue& element = content[index];
        const auto text = recordNonEmptyText(&element, "text");
        if (recordTextMember(&element, "type") != "input_text" || !text)
            continue;
        const std::optional<std::string> kind =
            kinds ? ownedRecordText(recordText(&(*kinds)[index])) : std::nullopt;
        // A kind that is not text says "not the user's", as any kind without the "user." prefix does.
        const bool kindSaysNo = kinds && !kind;
        if (!kindSaysNo && CodexInjectedContext::isUsersOwnItem(*text, kinds ? kind : std::nullopt))
            return text;
    }
    return std::nullopt;
}

/// The assistant's "output_text" of an assistant response item: its first non-empty text decides.
std::optional<std::string> responseAssistantText(const JSONValue& content) {
    for (const JSONValue& element : content)
        if (auto text = recordNonEmptyText(&element, "text"))
            return recordTextMember(&element, "type") == "output_text" ? std::move(text) : std::nullopt;
    return std::nullopt;
}

void scanEventRecord(const JSONValue* payload, std::size_t position, RolloutRowScan& scan) {
    const auto type = recordTextMember(payload, "type");
    if (type == "user_message") {
        auto message = recordNonEmptyText(payload, "message");
        if (message && CodexInjectedContext::isUsersOwnEvent(
                           *message, ownedRecordText(recordTextMember(payload, "kind"))))
            scan.eventUser.emplace_back(position, std::move(*message));
    } else if (type == "agent_message") {
        if (auto message = recordNonEmptyText(payload, "message"))
            scan.assistant.emplace_back(position, std::move(*message));
    } else if (type == "item_completed") {
        if (auto text = completedUserItemText(payload))
            scan.eventUser.emplace_back(position, std::move(*text));
    }
}

void scanResponseItem(const JSONValue* payload, std::size_t position, RolloutRowScan& scan) {
    const auto role = recordTextMember(payload, "role");
    const JSONValue* content = recordMember(payload, "content");
    if (!content || !content->is_array())
        return;
    if (role == "user") {
        if (auto text = responseUserText(payload, *content))
            scan.responseUser.emplace_back(position, std::move(*text));
    } else if (role == "assistant") {
        auto text = responseAssistantText(*content);
        // Codex states a reply both as an event and as a response item; the second copy is not a new line.
        if (text && (scan.assistant.empty() || scan.assistant.back().second != *text))
            scan.assistant.emplace_back(position, std::move(*text));
    }
}

} // namespace

TranscriptRows parseTailRows(std::string_view text) {
    RolloutRowScan scan;
    std::size_t position = 0;
    TranscriptReads::forEachRecord(text, [&](const JSONValue& record) {
        ++position;
        const auto type = recordTextMember(&record, "type");
        const JSONValue* payload = recordObjectMember(&record, "payload");
        if (!payload)
            return;
        if (type == "turn_context") {
            if (auto model = trimmedModel(payload))
                scan.turnModel = std::move(model);
        } else if (type == "session_meta") {
            if (!scan.sessionModel)
                scan.sessionModel = trimmedModel(payload);
        } else if (type == "event_msg") {
            scanEventRecord(payload, position, scan);
        } else if (type == "response_item") {
            scanResponseItem(payload, position, scan);
        }
    });
    TranscriptRowCandidates candidates{scan.eventUser.empty() ? std::move(scan.responseUser)
                                                              : std::move(scan.eventUser),
                                       std::move(scan.assistant)};
    return {scan.turnModel ? scan.turnModel : scan.sessionModel, candidates.rows()};
}

TranscriptRows readRecent(const std::string& path) {
    const auto text = TranscriptReads::readTranscriptTail(path, tailBytes);
    return text ? parseTailRows(*text) : TranscriptRows{};
}

std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart, TimePoint now) {
    if (!cwd)
        return std::nullopt;
    for (const std::string& path :
         CodexRolloutReaders::findRecentSessions(CodexRolloutReaders::sessionsRoot(), processStart, now))
        if (CodexRolloutReaders::sessionCwd(path) == *cwd)
            return readRecent(path).model;
    return std::nullopt;
}

} // namespace vidav::CodexRolloutRows
