// How one transcript line changes the scan record: the dispatch on the record's type, Claude's user,
// assistant, queue and attachment records, and Codex's turn contexts and events.
#include "ZovirOrez/Support/JSONMemberSelection.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/BackgroundCompletion.h"
#include "ZovirOrez/Transcripts/CodexInjectedContext.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/JSONLTailerPrefilter.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptNoise.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vidav {
namespace {

using namespace transcript_json;

// Every member of a record that a rule below reads, and of its message, its attachment and its quota limits
// the members they read: a record is built of these alone. A rule that reads another member adds it here.
// The message's members stand at the top too, for records that hold them there. A Codex payload is read
// whole.
constexpr JSONMemberSelection messageMembers[] = {{"content"}, {"thinking"}, {"model"}};
constexpr JSONMemberSelection attachmentMembers[] = {{"prompt"}};
constexpr JSONMemberSelection quotaLimitsMembers[] = {{"rateLimitType"}};
constexpr JSONMemberSelection recordMembers[] = {
    {"type"},
    {"isMeta"},
    {"message", messageMembers},
    {"role"},
    {"operation"},
    {"content"},
    {"thinking"},
    {"model"},
    {"attachment", attachmentMembers},
    {"payload"},
    {"timestamp"},
    {"quotaLimits", quotaLimitsMembers},
    {"error"},
    {"isApiErrorMessage"},
    {"apiErrorStatus"},
    {"isSidechain"},
    {"origin"},
    {"promptSource"},
    {"promptId"},
};

constexpr std::string_view userRequestOpen = "<USER_REQUEST>";
constexpr std::string_view userRequestClose = "</USER_REQUEST>";

void applyUserRecord(const JSONValue& record, const JSONValue& message,
                     JSONLTailer::ScanResult::Delta& delta) {
    const JSONValue* content = recordMember(&message, "content");
    const auto text = JSONLTailer::extractText(content);
    if (auto interrupt = JSONLTailer::claudeInterrupt(record, text))
        delta.claudeInterrupt = std::move(interrupt);
    if (text && !TranscriptNoise::isMechanical(*text)) {
        delta.lastUserPrompt = text;
        delta.claudeInterrupt.reset();
        delta.tailError.reset();
    }
    JSONLTailer::harvestCompletion(ownedRecordText(recordText(content)),
                                   BackgroundCompletion::Delivery::inline_, delta);
}

void applyAssistantRecord(const JSONValue& record, const JSONValue& message,
                          JSONLTailer::ScanResult::Delta& delta) {
    if (auto error = JSONLTailer::tailError(record, message)) {
        delta.tailError = std::move(error);
        return;
    }
    const bool real = JSONLTailer::isRealAssistantReply(record, message);
    auto text = JSONLTailer::extractText(recordMember(&message, "content"));
    if (real)
        delta.claudeInterrupt.reset();
    else if (auto interrupt = JSONLTailer::claudeInterrupt(record, text))
        delta.claudeInterrupt = std::move(interrupt);
    if (!text) {
        if (const auto thinking = recordTextMember(&message, "thinking"))
            text = trimmedNonEmpty(*thinking);
    }
    if (text) {
        delta.lastAssistantMessage = std::move(text);
        delta.lastAssistantMessageIsRealReply = real;
    }
    if (real)
        delta.tailError.reset();
}

void applyQueueOperation(const JSONValue& record, JSONLTailer::ScanResult::Delta& delta) {
    const auto operation = recordTextMember(&record, "operation");
    if (!operation)
        return;
    const auto content = ownedRecordText(recordTextMember(&record, "content"));
    if (*operation == "enqueue") {
        JSONLTailer::harvestCompletion(content, BackgroundCompletion::Delivery::unresolved, delta);
    } else if (*operation == "remove") {
        JSONLTailer::harvestCompletion(content, BackgroundCompletion::Delivery::removed, delta);
    } else if (*operation == "dequeue") {
        const auto waiting =
            std::ranges::find(delta.backgroundCompletions, BackgroundCompletion::Delivery::unresolved,
                              &BackgroundCompletion::delivery);
        if (waiting != delta.backgroundCompletions.end())
            waiting->delivery = BackgroundCompletion::Delivery::inline_;
    }
}

std::optional<std::string> turnIdOf(const JSONValue* payload) {
    return recordNonEmptyText(payload, "turn_id");
}

void applyTurnContext(const JSONValue& record, std::optional<std::string>& turnID,
                      JSONLTailer::PermissionScan& permission) {
    const JSONValue* payload = recordObjectMember(&record, "payload");
    turnID = turnIdOf(payload);
    permission.reachesPerson = JSONLTailer::codexPermissionAskReachesPerson(payload);
}

void applyCodexTurnEnd(const JSONValue* payload, JSONLTailer::ScanResult::Delta& delta,
                       std::optional<std::string>& turnID, JSONLTailer::PermissionScan& permission) {
    auto id = turnIdOf(payload);
    // The end of an older turn still ends the turn, but the turn in force stays.
    if (!id || id == turnID)
        turnID.reset();
    delta.codexQuestionEvents.push_back(CodexQuestionLifecycleEvent::turnEnded(std::move(id)));
    delta.turnStatus = ConversationTurnStatus::idle;
    if (!delta.codexQuestion || delta.codexQuestion->kind != CodexQuestionSignal::Kind::answered)
        delta.codexQuestion = CodexQuestionSignal::cleared();
    if (delta.codexAsyncQuestion && delta.codexAsyncQuestion->kind == CodexAsyncQuestionSignal::Kind::asked)
        delta.codexAsyncQuestion = CodexAsyncQuestionSignal::cleared();
    delta.codexAsyncAsksCleared = true;
    delta.codexAsyncQuestionEvents.push_back(CodexAsyncQuestionSignal::cleared());
    permission.dropPending();
}

/// The first non-blank "text" of a completed user message item's text blocks, untrimmed.
std::optional<std::string> completedUserMessageText(const JSONValue* item) {
    const JSONValue* content = recordMember(item, "content");
    if (!content || !content->is_array())
        return std::nullopt;
    for (const JSONValue& block : *content) {
        if (!block.is_object() || recordTextMember(&block, "type") != "text")
            continue;
        const auto text = recordTextMember(&block, "text");
        if (text && !trimmed(*text).empty())
            return std::string(*text);
    }
    return std::nullopt;
}

void applyCodexEvent(const JSONValue& record, JSONLTailer::ScanResult::Delta& delta,
                     std::optional<std::string>& turnID, JSONLTailer::PermissionScan& permission) {
    delta.hasActivity = true;
    const JSONValue* payload = recordObjectMember(&record, "payload");
    const auto type = recordTextMember(payload, "type");
    if (!type)
        return;
    if (*type == "task_started") {
        turnID = turnIdOf(payload);
        delta.turnStatus = ConversationTurnStatus::processing;
    } else if (*type == "task_complete" || *type == "turn_aborted" || *type == "turn_failed") {
        applyCodexTurnEnd(payload, delta, turnID, permission);
    } else if (*type == "item_completed") {
        const JSONValue* item = recordObjectMember(payload, "item");
        if (recordTextMember(item, "type") == "UserMessage")
            JSONLTailer::applyCodexUserMessage(completedUserMessageText(item), std::nullopt, delta,
                                               permission);
    } else if (*type == "user_message") {
        JSONLTailer::applyCodexUserMessage(ownedRecordText(recordTextMember(payload, "message")),
                                           ownedRecordText(recordTextMember(payload, "kind")), delta,
                                           permission);
    }
}

bool isWhiteSpaceScalar(UChar32 scalar) {
    return u_isUWhiteSpace(scalar);
}

bool isBidiFormatting(UChar32 scalar) {
    return (scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
}

} // namespace

void JSONLTailer::apply(std::string_view line, ScanResult::Delta& delta,
                        std::optional<std::string>& codexTurnID, PermissionScan& permission) {
    const JSONLTailerPrefilter verdict = prefilterLine(line);
    if (verdict.kind == QuickTypeKind::noMarker) {
        if (permission.namesAStandingCall(line))
            applyCodexPermissionOutputRow(line, permission);
        return;
    }
    if (verdict.cannotAct)
        return;
    applyParsed(line, delta, codexTurnID, permission);
}

void JSONLTailer::applyParsed(std::string_view line, ScanResult::Delta& delta,
                              std::optional<std::string>& codexTurnID, PermissionScan& permission) {
    // A torn write followed by the next record makes a line that the probe lets through but that is no
    // JSON: it is refused where the parser stops, not after a walk over the whole line. Of a record that is
    // JSON only the members the rules read are built.
    const auto parsed = parseJSONMembersQuietly(line, recordMembers);
    if (!parsed || !parsed->is_object())
        return;
    const JSONValue& record = *parsed;
    if (recordFlag(&record, "isMeta"))
        return;
    const JSONValue* messageMember = recordObjectMember(&record, "message");
    const JSONValue& message = messageMember ? *messageMember : record;
    const auto type = recordTextMember(&record, "type");
    if (!type) {
        if (const auto role = recordTextMember(&record, "role"))
            applyCursorRoleLine(*role, message, delta);
        return;
    }
    if (*type == "user" || *type == "USER_INPUT")
        applyUserRecord(record, message, delta);
    else if (*type == "assistant" || *type == "PLANNER_RESPONSE")
        applyAssistantRecord(record, message, delta);
    else if (*type == "queue-operation")
        applyQueueOperation(record, delta);
    else if (*type == "attachment")
        harvestCompletion(
            ownedRecordText(recordTextMember(recordObjectMember(&record, "attachment"), "prompt")),
            BackgroundCompletion::Delivery::removed, delta);
    else if (*type == "turn_context")
        applyTurnContext(record, codexTurnID, permission);
    else if (*type == "event_msg")
        applyCodexEvent(record, delta, codexTurnID, permission);
    else if (*type == "response_item")
        applyCodexResponseItem(record, delta, codexTurnID, permission);
}

std::optional<std::string> JSONLTailer::extractText(const JSONValue* content) {
    if (const auto text = recordText(content)) {
        std::string_view body = *text;
        if (const auto open = body.find(userRequestOpen); open != std::string_view::npos) {
            const auto from = open + userRequestOpen.size();
            if (const auto close = body.find(userRequestClose, from); close != std::string_view::npos)
                body = body.substr(from, close - from);
        }
        return trimmedNonEmpty(body);
    }
    if (!content || !content->is_array())
        return std::nullopt;
    if (!std::ranges::all_of(*content, [](const JSONValue& block) { return block.is_object(); }))
        return std::nullopt;
    std::string joined;
    bool any = false;
    for (const JSONValue& block : *content) {
        if (recordTextMember(&block, "type") != "text")
            continue;
        const auto text = recordTextMember(&block, "text");
        if (!text)
            continue;
        const std::string piece = trimmed(*text);
        if (piece.empty())
            continue;
        if (any)
            joined.push_back('\n');
        joined += piece;
        any = true;
    }
    return any ? std::optional<std::string>(std::move(joined)) : std::nullopt;
}

bool JSONLTailer::isRealAssistantReply(const JSONValue& record, const JSONValue& message) {
    if (recordFlag(&record, "isApiErrorMessage"))
        return false;
    if (const auto error = recordTextMember(&record, "error"); error && !trimmed(*error).empty())
        return false;
    return recordTextMember(&message, "model") != "<synthetic>";
}

std::optional<std::string> JSONLTailer::sanitizedCodexText(std::string_view text, std::size_t max) {
    std::string joined;
    bool pendingBlank = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 scalar = 0;
        U8_NEXT(bytes, at, length, scalar);
        const bool invalid = scalar < 0;
        if (invalid)
            scalar = 0xFFFD;
        if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F))
            scalar = ' ';
        if (isBidiFormatting(scalar))
            continue;
        if (isWhiteSpaceScalar(scalar)) {
            pendingBlank = !joined.empty();
            continue;
        }
        if (pendingBlank)
            joined.push_back(' ');
        pendingBlank = false;
        if (invalid)
            joined += "\xEF\xBF\xBD";
        else
            joined.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    if (joined.empty())
        return std::nullopt;
    const auto count = characterCount(joined);
    if (!count || *count <= max)
        return joined;
    auto cut = prefixCharacters(joined, max);
    if (!cut)
        return joined;
    *cut += "\u2026";
    return cut;
}

void JSONLTailer::harvestCompletion(const std::optional<std::string>& text,
                                    BackgroundCompletion::Delivery delivery, ScanResult::Delta& delta) {
    if (!text || !trimmed(*text).starts_with(BackgroundTaskEnvelope::prefix))
        return;
    auto taskId = BackgroundTaskEnvelope::value(*text, "task-id");
    auto toolUseId = BackgroundTaskEnvelope::value(*text, "tool-use-id");
    auto status = BackgroundTaskEnvelope::value(*text, "status");
    if (!taskId || !toolUseId || !status)
        return;
    if (std::ranges::find(terminalCompletionStatuses, *status) == terminalCompletionStatuses.end())
        return;
    const auto known =
        std::ranges::find_if(delta.backgroundCompletions, [&](const BackgroundCompletion& entry) {
            return entry.taskId == *taskId && entry.toolUseId == *toolUseId;
        });
    if (known != delta.backgroundCompletions.end()) {
        if (known->delivery == BackgroundCompletion::Delivery::unresolved)
            known->delivery = delivery;
        return;
    }
    delta.backgroundCompletions.push_back({.taskId = std::move(*taskId),
                                           .toolUseId = std::move(*toolUseId),
                                           .status = std::move(*status),
                                           .delivery = delivery});
}

} // namespace vidav
