#include "ZovirOrez/Support/DarwinJSONEquality.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <optional>

namespace vidav::DarwinJSONEquality {

namespace {

/// A boolean or a number as the one number type of the agents' reader; absent for every other kind.
std::optional<double> numberValue(const JSONValue& value) {
    switch (value.type()) {
    case JSONValue::value_t::boolean:
        return value.get<bool>() ? 1.0 : 0.0;
    case JSONValue::value_t::number_integer:
        return static_cast<double>(value.get<std::int64_t>());
    case JSONValue::value_t::number_unsigned:
        return static_cast<double>(value.get<std::uint64_t>());
    case JSONValue::value_t::number_float:
        return value.get<double>();
    default:
        return std::nullopt;
    }
}

} // namespace

bool equalValues(const JSONValue& a, const JSONValue& b) {
    // UTF-8 bytes are equal exactly when the UTF-16 code units of the same text are.
    if (a.is_string() && b.is_string())
        return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    if (a.is_string() || b.is_string())
        return false;
    if (a.is_null() || b.is_null())
        return a.is_null() && b.is_null();
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto entry = a.begin(); entry != a.end(); ++entry) {
            auto other = b.find(entry.key());
            if (other == b.end() || !equalValues(entry.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!equalValues(a[i], b[i]))
                return false;
        }
        return true;
    }
    const auto left = numberValue(a);
    const auto right = numberValue(b);
    return left && right && *left == *right;
}

} // namespace vidav::DarwinJSONEquality
