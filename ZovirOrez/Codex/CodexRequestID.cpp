#include "ZovirOrez/Codex/CodexRequestID.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <cmath>
#include <limits>

namespace vidav {

std::optional<CodexRequestID> CodexRequestID::decode(const JSONValue* value) {
    if (value == nullptr)
        return std::nullopt;
    switch (value->type()) {
    case JSONValue::value_t::number_integer:
        return integer(value->get<std::int64_t>());
    case JSONValue::value_t::number_unsigned: {
        const auto whole = value->get<std::uint64_t>();
        if (whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return integer(static_cast<std::int64_t>(whole));
    }
    case JSONValue::value_t::number_float: {
        const double real = value->get<double>();
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(real) || std::trunc(real) != real || real >= limit || real < -limit)
            return std::nullopt;
        return integer(static_cast<std::int64_t>(real));
    }
    case JSONValue::value_t::string:
        return string(value->get<std::string>());
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> CodexRequestID::asInteger() const {
    if (const auto* whole = std::get_if<std::int64_t>(&value_))
        return *whole;
    return std::nullopt;
}

std::optional<std::string> CodexRequestID::asString() const {
    if (const auto* text = std::get_if<std::string>(&value_))
        return *text;
    return std::nullopt;
}

JSONValue CodexRequestID::jsonValue() const {
    if (const auto* whole = std::get_if<std::int64_t>(&value_))
        return JSONValue(*whole);
    return JSONValue(std::get<std::string>(value_));
}

AnyCodableLike CodexRequestID::value() const {
    if (const auto* whole = std::get_if<std::int64_t>(&value_))
        return AnyCodableLike::integer(*whole);
    return AnyCodableLike::string(std::get<std::string>(value_));
}

std::string CodexRequestID::description() const {
    if (const auto* whole = std::get_if<std::int64_t>(&value_))
        return std::to_string(*whole);
    return std::string("\"") + std::get<std::string>(value_) + "\"";
}

} // namespace vidav
