// The byte-level record prefilter: a forward scan for a few fixed markers, so that lines no rule reads are
// never parsed. It allocates nothing.
#include "ZovirOrez/Transcripts/JSONLTailerPrefilter.h"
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

/// What the type values of a line say, read in one pass in the line's order.
struct TypeValues {
    /// The first value the probe decides by, or none.
    JSONLTailer::QuickTypeKind first = JSONLTailer::QuickTypeKind::noMarker;
    bool responseItem = false;
    bool user = false;
    bool textBlock = false;
    /// A value of a type that a rule reads whatever the rest holds: the walk stops at it.
    bool acting = false;
    /// A "prompt" whose text may start with a task notification.
    bool notificationPrompt = false;
};

/// A type value the walk knows, the probe's verdict for it (none for those it does not decide by) and what it
/// tells the byte check. No value is the start of another: each ends with its closing quote.
struct KnownTypeValue {
    enum class Role { acts, names, responseItem, textBlock, user };
    std::string_view bytes;
    JSONLTailer::QuickTypeKind kind;
    Role role;
};

constexpr KnownTypeValue knownTypeValues[] = {
    {plannerResponseBytes, JSONLTailer::QuickTypeKind::assistant, KnownTypeValue::Role::acts},
    {userInputBytes, JSONLTailer::QuickTypeKind::user, KnownTypeValue::Role::acts},
    {assistantBytes, JSONLTailer::QuickTypeKind::assistant, KnownTypeValue::Role::acts},
    {eventMsgBytes, JSONLTailer::QuickTypeKind::codexContext, KnownTypeValue::Role::acts},
    {turnContextBytes, JSONLTailer::QuickTypeKind::codexContext, KnownTypeValue::Role::acts},
    {queueOperationBytes, JSONLTailer::QuickTypeKind::queueOperation, KnownTypeValue::Role::acts},
    {attachmentBytes, JSONLTailer::QuickTypeKind::attachment, KnownTypeValue::Role::names},
    {userBytes, JSONLTailer::QuickTypeKind::user, KnownTypeValue::Role::user},
    {responseItemBytes, JSONLTailer::QuickTypeKind::noMarker, KnownTypeValue::Role::responseItem},
    {textBytes, JSONLTailer::QuickTypeKind::noMarker, KnownTypeValue::Role::textBlock},
};

/// Whether the text of a "prompt" that starts at `value` may start with a task notification, after blanks.
bool mayBeNotification(std::string_view value) {
    if (value.empty())
        return false;
    const auto first = static_cast<unsigned char>(value.front());
    return first == '<' ? value.starts_with(BackgroundTaskEnvelope::prefix)
                        : (first <= ' ' || first == '\\' || first >= 0x80);
}

/// One search for the keys "type" and "prompt", each with the quote, colon and quote that open its text
/// value: it passes over the line in blocks and stops only where a key's own inner bytes stand, where a
/// search for every value's opening would stop at nearly every member. Both the probe and the byte check read
/// what it finds.
TypeValues typeValuesOf(std::string_view line) {
    using Role = KnownTypeValue::Role;
    TypeValues values;
    constexpr std::string_view typeMarker = JSONLTailer::typeMarker;
    for (std::size_t at = findEitherBytes(line, typeMarker, promptKeyBytes);
         at != std::string_view::npos && !values.acting;
         at = findEitherBytes(line, typeMarker, promptKeyBytes, at + 1)) {
        if (!prefilterMarkerAt(line, at, typeMarker)) {
            values.notificationPrompt =
                values.notificationPrompt || mayBeNotification(line.substr(at + promptKeyBytes.size()));
            continue;
        }
        const std::size_t j = at + typeMarker.size();
        if (j >= line.size())
            break;
        for (const KnownTypeValue& known : knownTypeValues) {
            if (known.bytes.front() != line[j] || !prefilterMarkerAt(line, j, known.bytes))
                continue;
            if (values.first == JSONLTailer::QuickTypeKind::noMarker)
                values.first = known.kind;
            values.acting = values.acting || known.role == Role::acts;
            values.user = values.user || known.role == Role::user;
            values.responseItem = values.responseItem || known.role == Role::responseItem;
            values.textBlock = values.textBlock || known.role == Role::textBlock;
            break;
        }
    }
    return values;
}

JSONLTailer::QuickTypeKind kindOf(std::string_view line, const TypeValues& values) {
    using Kind = JSONLTailer::QuickTypeKind;
    if (values.first != Kind::noMarker)
        return values.first;
    const std::size_t n = line.size();
    if (values.responseItem && (JSONLTailer::containsMarker(line.data(), n, requestUserInputBytes) ||
                                JSONLTailer::containsMarker(line.data(), n, codexAnswersBytes) ||
                                JSONLTailer::containsPermissionCall(line.data(), n)))
        return Kind::codexInteraction;
    if (n > 9 && line[0] == '{' && line.compare(1, roleMarkerBytes.size(), roleMarkerBytes) == 0) {
        if (prefilterMarkerAt(line, 9, userBytes) || prefilterMarkerAt(line, 9, assistantBytes))
            return Kind::cursorRole;
    }
    return Kind::noMarker;
}

/// The byte check after the type values: the verdict does not hang on the order in which the keys come.
bool cannotActWith(std::string_view line, const TypeValues& values) {
    // A type another rule reads and the line is parsed; a text block matters to a user record.
    // An attachment acts only through a prompt that is a task notification: any "prompt" whose text may start
    // with one keeps the line.
    if (values.acting || values.responseItem || values.notificationPrompt)
        return false;
    if (line.starts_with("{") && line.substr(1).starts_with(roleMarkerBytes))
        return false;
    if (!values.user)
        return true;
    // A user record's prompt is its message's content as text: a list without text blocks says nothing.
    const std::size_t message = findBytes(line, messageKeyBytes);
    return !values.textBlock && message != std::string_view::npos &&
           line.substr(message + messageKeyBytes.size()).starts_with(userContentListBytes);
}

} // namespace

bool JSONLTailer::cannotAct(std::string_view line) {
    return cannotActWith(line, typeValuesOf(line));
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
    if (line.size() < typeMarker.size() + 2)
        return QuickTypeKind::noMarker;
    return kindOf(line, typeValuesOf(line));
}

JSONLTailerPrefilter prefilterLine(std::string_view line) {
    using QuickTypeKind = JSONLTailer::QuickTypeKind;
    if (line.size() < JSONLTailer::typeMarker.size() + 2)
        return {};
    const TypeValues values = typeValuesOf(line);
    const QuickTypeKind kind = kindOf(line, values);
    return {.kind = kind,
            .cannotAct = (kind == QuickTypeKind::user || kind == QuickTypeKind::attachment) &&
                         cannotActWith(line, values)};
}

} // namespace vidav
