// Null-safe looks into decoded values of the chat app's storage, the way its readers take them: a flag counts
// only when it is the Boolean true, and a number may be of any numeric kind.
#pragma once

#include "ZovirOrez/Claudechat/V8Value.h"

#include <optional>
#include <string>

namespace vidav::V8Reading {

inline const std::string* stringOf(const V8Value* value) {
    return value ? value->stringValue() : nullptr;
}

inline const V8Value::Elements* elementsOf(const V8Value* value) {
    return value ? value->elements() : nullptr;
}

inline std::optional<double> numberOf(const V8Value* value) {
    return value ? value->numberValue() : std::nullopt;
}

inline bool isTrue(const V8Value* value) {
    return value && value->boolValue() == true;
}

inline bool isObject(const V8Value* value) {
    return value && value->kind() == V8Value::Kind::object;
}

} // namespace vidav::V8Reading
