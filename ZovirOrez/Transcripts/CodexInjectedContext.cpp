#include "ZovirOrez/Transcripts/CodexInjectedContext.h"

#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace vidav::CodexInjectedContext {
namespace {

/// Whether the character at `at` is white space (any Unicode white space, line ends included).
bool startsWithWhiteSpace(std::string_view text, std::size_t at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto offset = static_cast<std::int32_t>(at);
    UChar32 scalar = 0;
    U8_NEXT(bytes, offset, static_cast<std::int32_t>(text.size()), scalar);
    return scalar >= 0 && u_isUWhiteSpace(scalar);
}

bool matchesTag(std::string_view body, std::string_view tag) {
    const std::size_t openLength = 1 + tag.size();
    if (body.size() <= openLength || body[0] != '<' || body.compare(1, tag.size(), tag) != 0)
        return false;
    const std::string closing = "</" + std::string(tag) + ">";
    if (!body.ends_with(closing))
        return false;
    return body[openLength] == '>' || startsWithWhiteSpace(body, openLength);
}

/// The call id a reply entry's "questionItemId" names: its second element, when that is a non-blank text.
std::optional<std::string> replyEntryCallId(const JSONValue& entry) {
    const JSONValue* id = jsonMember(entry, "questionItemId");
    if (!id)
        return std::nullopt;
    JSONValue parsed;
    if (id->is_string()) {
        auto list = parseJSON(id->get_ref<const std::string&>());
        if (!list)
            return std::nullopt;
        parsed = std::move(*list);
        id = &parsed;
    }
    if (!id->is_array() || id->size() < 2 || !(*id)[1].is_string())
        return std::nullopt;
    const auto& callId = (*id)[1].get_ref<const std::string&>();
    if (trimmed(callId).empty())
        return std::nullopt;
    return callId;
}

} // namespace

bool isInjectedWrapper(std::string_view text) {
    const std::string body = trimmed(text);
    if (body.empty())
        return false;
    if (body.starts_with('#'))
        return body.starts_with(instructionsHeading) && body.ends_with(instructionsClose);
    if (!body.starts_with('<'))
        return false;
    return std::ranges::any_of(wrapperTags, [&](std::string_view tag) { return matchesTag(body, tag); });
}

bool isQuestionReply(std::string_view text) {
    const std::string body = trimmed(text);
    return body.starts_with(questionReplyOpen) && body.ends_with(questionReplyClose);
}

std::optional<std::vector<std::string>> questionReplyCallIds(std::string_view text) {
    if (!isQuestionReply(text))
        return std::nullopt;
    const std::string whole = trimmed(text);
    std::vector<std::string> ids;
    if (whole.size() < questionReplyOpen.size() + questionReplyClose.size())
        return ids;
    const std::string body = trimmed(std::string_view(whole).substr(
        questionReplyOpen.size(), whole.size() - questionReplyOpen.size() - questionReplyClose.size()));
    const auto list = parseJSON(body);
    if (!list || !list->is_array() ||
        !std::ranges::all_of(*list, [](const JSONValue& e) { return e.is_object(); }))
        return ids;
    for (const JSONValue& entry : *list) {
        auto id = replyEntryCallId(entry);
        if (id && std::ranges::find(ids, *id) == ids.end())
            ids.push_back(std::move(*id));
    }
    return ids;
}

bool isUsersOwnItem(std::string_view text, const std::optional<std::string>& kind) {
    if (isQuestionReply(text))
        return false;
    if (kind)
        return kind->starts_with("user.");
    return !isInjectedWrapper(text);
}

bool isUsersOwnEvent(std::string_view text, const std::optional<std::string>& kind) {
    if (kind && *kind != "plain")
        return false;
    return !isInjectedWrapper(text);
}

} // namespace vidav::CodexInjectedContext
