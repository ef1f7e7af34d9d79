// Claude's failure records and interrupt markers, and Cursor's ask-question calls.
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

#include <algorithm>

namespace vidav {
namespace {

using namespace transcript_json;

constexpr std::string_view interruptMarker = "[Request interrupted by user";
constexpr std::string_view toolUseInterruptMarker = "[Request interrupted by user for tool use]";
constexpr std::string_view middleDot = "\u00B7";

bool isIntegerMember(const JSONValue* record, std::string_view key) {
    const JSONValue* value = recordMember(record, key);
    return value && value->is_number_integer();
}

/// Lower case without "_" and "-", so "Ask_Question" and "ask-question" read alike.
std::string foldedToolName(std::string_view name) {
    std::string folded;
    for (const char c : lowercased(name))
        if (c != '_' && c != '-')
            folded.push_back(c);
    return folded;
}

} // namespace

bool JSONLTailer::isErrorRecord(const JSONValue& record) {
    if (recordFlag(&record, "isApiErrorMessage"))
        return true;
    if (const auto error = recordTextMember(&record, "error"); error && !trimmed(*error).empty())
        return true;
    return isIntegerMember(&record, "apiErrorStatus");
}

std::optional<TailErrorRecord> JSONLTailer::tailError(const JSONValue& record, const JSONValue& message) {
    if (!isErrorRecord(record))
        return std::nullopt;
    const auto errorText = recordTextMember(&record, "error");
    const std::string code = errorText ? trimmed(*errorText) : std::string();
    const JSONValue* status = recordMember(&record, "apiErrorStatus");
    const bool limitedByStatus = status && status->is_number_integer() && status->get<std::int64_t>() == 429;

    TailErrorRecord failure;
    failure.occurredAt = recordTimestamp(recordTextMember(&record, "timestamp"));
    const JSONValue* content = recordMember(&message, "content");
    failure.sentence = extractText(content);
    failure.window =
        ownedRecordText(recordTextMember(recordObjectMember(&record, "quotaLimits"), "rateLimitType"));
    failure.recoveryHint = recoveryHint(content);
    if (!code.empty()) {
        failure.reason = code;
        std::ranges::replace(failure.reason, '_', ' ');
        failure.isRateLimit = code == "rate_limit" || limitedByStatus;
    } else {
        failure.reason = "API error";
        failure.isRateLimit = limitedByStatus;
    }
    return failure;
}

std::optional<std::string> JSONLTailer::recoveryHint(const JSONValue* content) {
    auto text = extractText(content);
    if (!text)
        return std::nullopt;
    const auto dot = text->rfind(middleDot);
    if (dot == std::string::npos)
        return text;
    std::string after = trimmed(std::string_view(*text).substr(dot + middleDot.size()));
    if (after.empty())
        return text;
    return after;
}

std::optional<ClaudeTranscriptInterrupt>
JSONLTailer::claudeInterrupt(const JSONValue& record, const std::optional<std::string>& text) {
    // Interrupts of a subagent's or another origin's turn are not the person's interrupt of this one.
    if (recordFlag(&record, "isSidechain") || recordMember(&record, "origin") ||
        recordMember(&record, "promptSource"))
        return std::nullopt;
    const JSONValue* content = recordMember(recordObjectMember(&record, "message"), "content");
    if (!content || !content->is_array() || !text)
        return std::nullopt;
    const std::string marker = trimmed(*text);
    if (!marker.starts_with(interruptMarker))
        return std::nullopt;
    return ClaudeTranscriptInterrupt{.promptId = recordNonEmptyText(&record, "promptId"),
                                     .occurredAt = recordTimestamp(recordTextMember(&record, "timestamp")),
                                     .forToolUse = marker.starts_with(toolUseInterruptMarker)};
}

void JSONLTailer::applyCursorRoleLine(std::string_view role, const JSONValue& message,
                                      ScanResult::Delta& delta) {
    if (role == "user") {
        delta.cursorQuestion = CursorQuestionSignal::cleared();
    } else if (role == "assistant") {
        auto prompt = cursorQuestionPrompt(recordMember(&message, "content"));
        delta.cursorQuestion =
            prompt ? CursorQuestionSignal::pending(std::move(*prompt)) : CursorQuestionSignal::cleared();
    }
}

std::optional<std::string> JSONLTailer::cursorQuestionPrompt(const JSONValue* content) {
    if (!content || !content->is_array() || content->empty() ||
        !std::ranges::all_of(*content, [](const JSONValue& block) { return block.is_object(); }))
        return std::nullopt;
    for (const JSONValue& block : *content) {
        if (recordTextMember(&block, "type") != "tool_use")
            continue;
        const auto name = recordTextMember(&block, "name");
        if (!name)
            continue;
        const std::string folded = foldedToolName(*name);
        if (folded != "askquestion" && folded != "askfollowupquestion")
            continue;
        const JSONValue* input = recordObjectMember(&block, "input");
        // A question run in the background does not wait for the person.
        if (recordFlag(input, "run_async") || recordFlag(input, "runAsync"))
            continue;
        return cursorQuestionText(input);
    }
    return std::nullopt;
}

std::string JSONLTailer::cursorQuestionText(const JSONValue* input) {
    if (!input)
        return {};
    if (const JSONValue* questions = recordMember(input, "questions");
        questions && questions->is_array() &&
        std::ranges::all_of(*questions, [](const JSONValue& q) { return q.is_object(); })) {
        std::vector<std::string> texts;
        for (const JSONValue& question : *questions) {
            auto text = recordTextMember(&question, "prompt");
            if (!text)
                text = recordTextMember(&question, "question");
            if (!text)
                continue;
            if (std::string piece = trimmed(*text); !piece.empty())
                texts.push_back(std::move(piece));
        }
        if (texts.size() == 1)
            return texts.front();
        if (texts.size() > 1)
            return texts.front() + " (+" + std::to_string(texts.size() - 1) + ")";
    }
    if (const auto title = recordTextMember(input, "title"); title && !trimmed(*title).empty())
        return trimmed(*title);
    if (const auto question = recordTextMember(input, "question"))
        return trimmed(*question);
    if (const auto prompt = recordTextMember(input, "prompt"))
        return trimmed(*prompt);
    return {};
}

} // namespace vidav
