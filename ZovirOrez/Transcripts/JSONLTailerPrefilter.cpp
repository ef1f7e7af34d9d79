// The byte-level record prefilter: a forward scan for a few fixed markers, so that lines no rule reads are
// never parsed. It allocates nothing.
#include "ZovirOrez/Support/ByteSearch.h"
#include "ZovirOrez/Transcripts/BackgroundCompletion.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

namespace vidav {
namespace {

// Every value marker ends with the string's closing quote, so "user" does not match "user_message".
constexpr std::string_view roleMarkerBytes = "\"role\":\"";
constexpr std::string_view userBytes = "user\"";
constexpr std::string_view assistantBytes = "assistant\"";
constexpr std::string_view userInputBytes = "USER_INPUT\"";
constexpr std::string_view plannerResponseBytes = "PLANNER_RESPONSE\"";
constexpr std::string_view eventMsgBytes = "event_msg\"";
constexpr std::string_view turnContextBytes = "turn_context\"";
constexpr std::string_view responseItemBytes = "response_item\"";
constexpr std::string_view queueOperationBytes = "queue-operation\"";
constexpr std::string_view attachmentBytes = "attachment\"";
constexpr std::string_view requestUserInputBytes = "request_user_input";
// The key "answers" as it reads inside a JSON string that itself holds JSON text.
constexpr std::string_view codexAnswersBytes = "\\\"answers\\\"";
constexpr std::string_view nameKeyBytes = "\"name\":\"";
constexpr std::string_view textBytes = "text\"";
constexpr std::string_view promptKeyBytes = "\"prompt\":\"";
constexpr std::string_view messageKeyBytes = "\"message\":{";
constexpr std::string_view userContentListBytes = "\"role\":\"user\",\"content\":[";

bool prefilterMarkerAt(std::string_view line, std::size_t at, std::string_view marker) {
    return at + marker.size() <= line.size() && line.compare(at, marker.size(), marker) == 0;
}

} // namespace

bool JSONLTailer::cannotAct(std::string_view line) {
    // One search for each key the check reads, with the quote, colon and quote that open its text value: each
    // passes over the line in blocks and stops only where the key's own inner bytes stand, where a search for
    // every value's opening would stop at nearly every member. The verdict does not hang on the order in
    // which the keys come.
    bool user = false;
    bool textBlock = false;
    for (std::size_t at = findBytes(line, typeMarker); at != std::string_view::npos;
         at = findBytes(line, typeMarker, at + 1)) {
        const std::string_view value = line.substr(at + typeMarker.size());
        // A type another rule reads and the line is parsed; a text block matters to a user record.
        if (value.starts_with(userBytes))
            user = true;
        else if (value.starts_with(textBytes))
            textBlock = true;
        else if (value.starts_with(assistantBytes) || value.starts_with(userInputBytes) ||
                 value.starts_with(plannerResponseBytes) || value.starts_with(eventMsgBytes) ||
                 value.starts_with(turnContextBytes) || value.starts_with(responseItemBytes) ||
                 value.starts_with(queueOperationBytes))
            return false;
    }
    for (std::size_t at = findBytes(line, promptKeyBytes); at != std::string_view::npos;
         at = findBytes(line, promptKeyBytes, at + 1)) {
        const std::string_view value = line.substr(at + promptKeyBytes.size());
        if (value.empty())
            continue;
        // An attachment acts only through a prompt that is a task notification: any "prompt" whose text may
        // start with one, after blanks, keeps the line.
        const auto first = static_cast<unsigned char>(value.front());
        if (first == '<' ? value.starts_with(BackgroundTaskEnvelope::prefix)
                         : (first <= ' ' || first == '\\' || first >= 0x80))
            return false;
    }
    if (line.starts_with("{") && line.substr(1).starts_with(roleMarkerBytes))
        return false;
    if (!user)
        return true;
    // A user record's prompt is its message's content as text: a list without text blocks says nothing.
    const std::size_t message = findBytes(line, messageKeyBytes);
    return !textBlock && message != std::string_view::npos &&
           line.substr(message + messageKeyBytes.size()).starts_with(userContentListBytes);
}

bool JSONLTailer::containsMarker(const char* bytes, std::size_t total, std::string_view marker) {
    if (total < marker.size())
        return false;
    return findBytes(std::string_view(bytes, total), marker) != std::string_view::npos;
}

bool JSONLTailer::containsPermissionCall(const char* bytes, std::size_t total) {
    if (total <= requestPermissionsBytes.size())
        return false;
    const std::string_view buffer(bytes, total);
    for (std::size_t at = findBytes(buffer, requestPermissionsBytes); at != std::string_view::npos;
         at = findBytes(buffer, requestPermissionsBytes, at + 1)) {
        const std::size_t after = at + requestPermissionsBytes.size();
        if (after >= total)
            break;
        if (buffer[after] == '(')
            return true;
        if (buffer[after] == '"' && at >= nameKeyBytes.size() &&
            buffer.compare(at - nameKeyBytes.size(), nameKeyBytes.size(), nameKeyBytes) == 0)
            return true;
    }
    return false;
}

JSONLTailer::QuickTypeKind JSONLTailer::quickTypeProbe(std::string_view line) {
    const std::size_t n = line.size();
    if (n < typeMarker.size() + 2)
        return QuickTypeKind::noMarker;
    bool responseItem = false;
    for (std::size_t i = findBytes(line, typeMarker); i != std::string_view::npos;
         i = findBytes(line, typeMarker, i)) {
        const std::size_t j = i + typeMarker.size();
        if (j < n) {
            switch (line[j]) {
            case 'P':
                if (prefilterMarkerAt(line, j, plannerResponseBytes))
                    return QuickTypeKind::assistant;
                break;
            case 'U':
                if (prefilterMarkerAt(line, j, userInputBytes))
                    return QuickTypeKind::user;
                break;
            case 'a':
                if (prefilterMarkerAt(line, j, assistantBytes))
                    return QuickTypeKind::assistant;
                if (prefilterMarkerAt(line, j, attachmentBytes))
                    return QuickTypeKind::attachment;
                break;
            case 'e':
                if (prefilterMarkerAt(line, j, eventMsgBytes))
                    return QuickTypeKind::codexContext;
                break;
            case 'q':
                if (prefilterMarkerAt(line, j, queueOperationBytes))
                    return QuickTypeKind::queueOperation;
                break;
            case 'r':
                if (prefilterMarkerAt(line, j, responseItemBytes))
                    responseItem = true;
                break;
            case 't':
                if (prefilterMarkerAt(line, j, turnContextBytes))
                    return QuickTypeKind::codexContext;
                break;
            case 'u':
                if (prefilterMarkerAt(line, j, userBytes))
                    return QuickTypeKind::user;
                break;
            default:
                break;
            }
        }
        i = j + 1;
    }
    if (responseItem &&
        (containsMarker(line.data(), n, requestUserInputBytes) ||
         containsMarker(line.data(), n, codexAnswersBytes) || containsPermissionCall(line.data(), n)))
        return QuickTypeKind::codexInteraction;
    if (n > 9 && line[0] == '{' && line.compare(1, roleMarkerBytes.size(), roleMarkerBytes) == 0) {
        if (prefilterMarkerAt(line, 9, userBytes) || prefilterMarkerAt(line, 9, assistantBytes))
            return QuickTypeKind::cursorRole;
    }
    return QuickTypeKind::noMarker;
}

} // namespace vidav
