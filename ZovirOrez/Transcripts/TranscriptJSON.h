// Small readers of transcript records: a key of the wrong type reads as missing.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::transcript_json {

/// The member `key` of `value` when `value` is an object holding it.
inline const JSONValue* recordMember(const JSONValue* value, std::string_view key) {
    return value ? jsonMember(*value, key) : nullptr;
}

/// `value` when it is an object.
inline const JSONValue* recordObject(const JSONValue* value) {
    return value && value->is_object() ? value : nullptr;
}

inline const JSONValue* recordObjectMember(const JSONValue* value, std::string_view key) {
    return recordObject(recordMember(value, key));
}

/// The text `value` holds.
inline std::optional<std::string_view> recordText(const JSONValue* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return std::string_view(value->get_ref<const std::string&>());
}

inline std::optional<std::string_view> recordTextMember(const JSONValue* value, std::string_view key) {
    return recordText(recordMember(value, key));
}

inline std::optional<std::string> ownedRecordText(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

/// A text that is not empty, untrimmed.
inline std::optional<std::string> recordNonEmptyText(const JSONValue* value, std::string_view key) {
    const auto text = recordTextMember(value, key);
    return text && !text->empty() ? ownedRecordText(text) : std::nullopt;
}

inline bool recordFlag(const JSONValue* value, std::string_view key) {
    const JSONValue* found = recordMember(value, key);
    return found && found->is_boolean() && found->get<bool>();
}

/// An object given as itself or as a text holding one (parsed from its bytes); absent otherwise.
inline std::optional<JSONValue> recordObjectOrText(const JSONValue* value) {
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return *value;
    if (const auto text = recordText(value)) {
        auto parsed = parseJSON(*text);
        if (parsed && parsed->is_object())
            return std::move(*parsed);
    }
    return std::nullopt;
}

} // namespace vidav::transcript_json
