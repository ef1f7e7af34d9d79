#include "ZovirOrez/Transcripts/TranscriptInteraction.h"

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <string>

namespace vidav::TranscriptInteraction {
namespace {

/// The key "timestamp" in quotes, a colon and an opening quote.
constexpr std::string_view timestampMarker = "\"timestamp\":\"";

bool isTrue(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

const std::string* stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

} // namespace

std::vector<std::string_view> lines(std::string_view bytes) {
    std::vector<std::string_view> result;
    while (!bytes.empty()) {
        const auto feed = bytes.find('\n');
        const std::string_view line = bytes.substr(0, feed);
        if (!line.empty())
            result.push_back(line);
        if (feed == std::string_view::npos)
            break;
        bytes.remove_prefix(feed + 1);
    }
    return result;
}

std::optional<std::size_t> range(std::string_view pattern, std::string_view line) {
    if (line.size() < pattern.size())
        return std::nullopt;
    const auto at = line.find(pattern);
    if (at == std::string_view::npos)
        return std::nullopt;
    return at + pattern.size();
}

std::optional<std::string> humanText(const JSONValue& content) {
    if (content.is_string())
        return trimmedNonEmpty(content.get_ref<const std::string&>());
    if (!content.is_array() || content.empty())
        return std::nullopt;
    for (const JSONValue& block : content) {
        const std::string* type = stringMember(block, "type");
        if (type && *type == "tool_result")
            return std::nullopt;
    }
    for (const JSONValue& block : content) {
        const std::string* type = stringMember(block, "type");
        if (!type || *type != "text")
            continue;
        if (const std::string* text = stringMember(block, "text"))
            if (auto usable = trimmedNonEmpty(*text))
                return usable;
    }
    return std::nullopt;
}

bool isHumanPrompt(const JSONValue& record) {
    if (isTrue(record, "isMeta") || isTrue(record, "isCompactSummary"))
        return false;
    const JSONValue* message = jsonMember(record, "message");
    if (!message || !message->is_object())
        return false;
    const std::string* role = stringMember(*message, "role");
    if (!role || *role != "user")
        return false;
    const JSONValue* content = jsonMember(*message, "content");
    const auto text = content ? humanText(*content) : std::nullopt;
    // Notes the agent injects as user turns: finished background tasks and local command echoes.
    return text && !text->starts_with("<task-notification>") && !text->starts_with("<local-command-");
}

bool hasContent(const JSONValue& content) {
    if (content.is_string())
        return trimmedNonEmpty(content.get_ref<const std::string&>()).has_value();
    if (!content.is_array())
        return false;
    for (const JSONValue& block : content) {
        const std::string* type = stringMember(block, "type");
        if (!type)
            continue;
        if (*type != "text")
            return true;
        if (const std::string* text = stringMember(block, "text"); text && trimmedNonEmpty(*text))
            return true;
    }
    return false;
}

bool isAgentTurn(const JSONValue& record) {
    const JSONValue* message = jsonMember(record, "message");
    if (!message || !message->is_object())
        return false;
    const std::string* model = stringMember(*message, "model");
    if (!model || model->find_first_not_of(" \t") == std::string::npos ||
        SessionSnapshot::isPlaceholderModel(*model))
        return false;
    const JSONValue* content = jsonMember(*message, "content");
    return content && hasContent(*content);
}

bool qualifies(const JSONValue& record) {
    if (isTrue(record, "isSidechain"))
        return false;
    const std::string* type = stringMember(record, "type");
    if (!type)
        return false;
    if (*type == "user")
        return isHumanPrompt(record);
    if (*type == "assistant")
        return isAgentTurn(record);
    return false;
}

Newest newestRealInteraction(std::string_view tail, std::optional<TimePoint> horizon) {
    const std::vector<std::string_view> all = lines(tail);
    const auto beforeHorizon = [&](TimePoint at) { return horizon && at < *horizon; };
    for (auto line = all.rbegin(); line != all.rend(); ++line) {
        const auto afterMarker = range(timestampMarker, *line);
        if (!afterMarker)
            continue;
        const JSONLTailer::QuickTypeKind kind = JSONLTailer::quickTypeProbe(*line);
        if (kind == JSONLTailer::QuickTypeKind::user || kind == JSONLTailer::QuickTypeKind::assistant) {
            const auto parsed = parseJSON(*line);
            if (!parsed || !parsed->is_object())
                continue;
            const std::string* stamp = stringMember(*parsed, "timestamp");
            const auto at = stamp ? JSONLTailer::recordTimestamp(*stamp) : std::nullopt;
            if (!at)
                continue;
            if (qualifies(*parsed))
                return Found{*at};
            if (beforeHorizon(*at))
                return OlderThan{*at};
            continue;
        }
        const std::string_view rest = line->substr(*afterMarker);
        const auto quote = rest.find('"');
        if (quote == std::string_view::npos)
            continue;
        const std::string_view stamp = rest.substr(0, quote);
        if (!isValidUTF8(stamp))
            continue;
        if (const auto at = JSONLTailer::recordTimestamp(stamp); at && beforeHorizon(*at))
            return OlderThan{*at};
    }
    return Unknown{};
}

Newest newestRealInteractionInFile(const char* path, std::optional<TimePoint> horizon,
                                   const TailWindowObserver& onWindow) {
    const auto file = TranscriptTailFile::open(path);
    if (!file)
        return Unknown{};
    Newest answer = Unknown{};
    for (std::uint64_t length = firstTailWindowBytes;; length *= 2) {
        const auto tail = file->tail(length);
        if (!tail)
            break;
        if (onWindow)
            onWindow(*tail);
        answer = newestRealInteraction(*tail, horizon);
        if (!std::holds_alternative<Unknown>(answer) || length >= file->size() ||
            length >= maxTailWindowBytes)
            break;
    }
    return answer;
}

} // namespace vidav::TranscriptInteraction
