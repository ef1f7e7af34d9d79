#include "ZovirOrez/Claudechat/VirareAuditState.h"

#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace vidav::VirareAuditState {
namespace {

/// The key as the chat app writes it, its colon attached; a key spelt with blanks before the colon is not
/// read.
constexpr std::string_view typeKey = "\"type\":";

bool startsWithQuotedType(std::string_view rest) {
    if (rest.size() < 2 || rest.front() != '"')
        return false;
    return std::ranges::any_of(allowedTypes, [&](std::string_view type) {
        return rest.size() >= type.size() + 2 && rest.substr(1, type.size()) == type &&
               rest[type.size() + 1] == '"';
    });
}

const std::string* stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = jsonMember(object, key);
    return member && member->is_string() ? member->get_ptr<const std::string*>() : nullptr;
}

/// "is_error": the literal true or the number 1; anything else is false.
bool isErrorFlag(const JSONValue& record) {
    const JSONValue* flag = jsonMember(record, "is_error");
    if (!flag)
        return false;
    if (flag->is_boolean())
        return flag->get<bool>();
    if (flag->is_number_integer())
        return flag->get<std::int64_t>() == 1;
    if (flag->is_number_float())
        return flag->get<double>() == 1.0;
    return false;
}

/// The first question's header of an AskUserQuestion request, cleaned.
std::optional<std::string> questionHeader(const JSONValue& record) {
    const JSONValue* input = jsonMember(record, "tool_input");
    if (!input || !input->is_object())
        return std::nullopt;
    const JSONValue* questions = jsonMember(*input, "questions");
    if (!questions || !questions->is_array() || questions->empty())
        return std::nullopt;
    if (!std::ranges::all_of(*questions, [](const JSONValue& question) { return question.is_object(); }))
        return std::nullopt;
    const std::string* header = stringMember(questions->front(), "header");
    return header ? sanitizedQuestionHeader(*header) : std::nullopt;
}

/// The running values of one pass over the window.
struct Fold {
    enum class Turn { none, working, ended };

    int pending = 0;
    std::optional<std::string> lastTool;
    std::optional<std::string> header;
    Turn turn = Turn::none;
    bool endedInterrupted = false;
    bool activityHint = false;
    std::optional<std::string> model;
    bool sawRateLimit = false;

    void clearRequests() {
        pending = 0;
        lastTool.reset();
        header.reset();
    }

    void system(const JSONValue& record) {
        const std::string* subtype = stringMember(record, "subtype");
        if (!subtype)
            return;
        if (*subtype == "init") {
            if (const std::string* named = stringMember(record, "model"))
                model = *named;
            clearRequests();
            turn = Turn::working;
        } else if (*subtype == "status" || *subtype == "thinking_tokens") {
            activityHint = true;
        } else if (*subtype == "permission_request") {
            ++pending;
            const std::string* tool = stringMember(record, "tool_name");
            lastTool = tool ? std::optional<std::string>(*tool) : std::nullopt;
            header = lastTool == "AskUserQuestion" ? questionHeader(record) : std::nullopt;
        } else if (*subtype == "permission_response") {
            activityHint = true;
            // A response does not say which request it answers: only the count tells whether any is left.
            if (--pending <= 0)
                clearRequests();
        }
    }

    void result(const JSONValue& record) {
        const std::string* stopReason = stringMember(record, "stop_reason");
        const std::string* subtype = stringMember(record, "subtype");
        endedInterrupted = isErrorFlag(record) || (stopReason && *stopReason != "end_turn") ||
                           (subtype && *subtype != "success");
        clearRequests();
        turn = Turn::ended;
    }

    void line(std::string_view text) {
        if (!carriesAllowedType(text))
            return;
        const auto record = parseJSONQuietly(text);
        if (!record || !record->is_object())
            return;
        const std::string* type = stringMember(*record, "type");
        if (!type)
            return;
        if (*type == "system")
            system(*record);
        else if (*type == "result")
            result(*record);
        else if (*type == "rate_limit_event")
            sawRateLimit = true;
    }

    std::optional<VirareAuditDerivedState> state() const {
        VirareAuditDerivedState derived{VirareAuditActivity::working(), model, sawRateLimit, std::nullopt};
        if (pending >= 1) {
            const PromptKind kind =
                lastTool == "AskUserQuestion" ? PromptKind::question : PromptKind::permission;
            derived.activity = VirareAuditActivity::needsYou(kind, lastTool);
            if (pending == 1)
                derived.pendingQuestionHeader = header;
        } else if (turn == Turn::working) {
            derived.activity = VirareAuditActivity::working();
        } else if (turn == Turn::ended) {
            derived.activity = VirareAuditActivity::idle(endedInterrupted);
        } else if (!activityHint) {
            return std::nullopt;
        }
        return derived;
    }
};

/// Appends the code point to `into` as UTF-8.
void appendCodePoint(std::string& into, UChar32 codePoint) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool failed = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, codePoint, failed);
    if (!failed)
        into.append(bytes, static_cast<std::size_t>(length));
}

} // namespace

std::optional<VirareAuditDerivedState> derive(const std::string& path, std::uint64_t maxBytes) {
    auto tail = TranscriptTailFile::readTail(path.c_str(), maxBytes);
    if (!tail || tail->empty())
        return std::nullopt;
    return derive(*tail);
}

std::optional<VirareAuditDerivedState> derive(std::string_view tail) {
    Fold fold;
    std::size_t start = 0;
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        if (end == std::string_view::npos)
            end = tail.size();
        if (end > start)
            fold.line(tail.substr(start, end - start));
        start = end + 1;
    }
    return fold.state();
}

bool carriesAllowedType(std::string_view line) {
    if (line.size() <= typeKey.size())
        return false;
    std::size_t from = 0;
    while (from + typeKey.size() <= line.size()) {
        const std::size_t found = line.find(typeKey, from);
        if (found == std::string_view::npos)
            return false;
        std::size_t value = found + typeKey.size();
        while (value < line.size() && (line[value] == ' ' || line[value] == '\t'))
            ++value;
        if (startsWithQuotedType(line.substr(value)))
            return true;
        from = value;
    }
    return false;
}

std::optional<std::string> sanitizedQuestionHeader(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    bool pendingSpace = false;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 codePoint = 0;
        U8_NEXT(text.data(), offset, length, codePoint);
        if (codePoint < 0)
            codePoint = 0xFFFD; // a byte that starts no character
        const auto category = static_cast<UCharCategory>(u_charType(codePoint));
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR)
            continue;
        if (u_isUWhiteSpace(codePoint)) {
            pendingSpace = !cleaned.empty();
            continue;
        }
        if (pendingSpace)
            cleaned.push_back(' ');
        pendingSpace = false;
        appendCodePoint(cleaned, codePoint);
    }
    if (cleaned.empty())
        return std::nullopt;
    const auto count = characterCount(cleaned);
    if (!count)
        return std::nullopt;
    if (*count <= questionHeaderMaxCharacters)
        return cleaned;
    auto kept = prefixCharacters(cleaned, questionHeaderMaxCharacters);
    if (!kept)
        return std::nullopt;
    return *kept + "…";
}

} // namespace vidav::VirareAuditState
