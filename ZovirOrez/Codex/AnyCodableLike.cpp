#include "ZovirOrez/Codex/AnyCodableLike.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <cmath>
#include <limits>

namespace vidav {

AnyCodableLike AnyCodableLike::from(const JSONValue& value) {
    switch (value.type()) {
    case JSONValue::value_t::boolean:
        return boolean(value.get<bool>());
    case JSONValue::value_t::number_integer:
        return integer(value.get<std::int64_t>());
    case JSONValue::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return integer(static_cast<std::int64_t>(unsignedValue));
        return number(static_cast<double>(unsignedValue));
    }
    case JSONValue::value_t::number_float:
        return number(value.get<double>());
    case JSONValue::value_t::string:
        return string(value.get<std::string>());
    case JSONValue::value_t::array: {
        Array items;
        items.reserve(value.size());
        for (const auto& item : value)
            items.push_back(from(item));
        return array(std::move(items));
    }
    case JSONValue::value_t::object: {
        Object members;
        for (const auto& [key, member] : value.items())
            members.insert_or_assign(key, from(member));
        return object(std::move(members));
    }
    default:
        return null();
    }
}

JSONValue AnyCodableLike::toJSON() const {
    switch (value_.index()) {
    case 0:
        return JSONValue(std::get<0>(value_));
    case 1:
        return JSONValue(std::get<1>(value_));
    case 2:
        return JSONValue(std::get<2>(value_));
    case 3:
        return JSONValue(std::get<3>(value_));
    case 4: {
        JSONValue items = JSONValue::array();
        for (const auto& item : std::get<4>(value_))
            items.push_back(item.toJSON());
        return items;
    }
    case 5: {
        JSONValue members = JSONValue::object();
        for (const auto& [key, member] : std::get<5>(value_))
            members[key] = member.toJSON();
        return members;
    }
    default:
        return JSONValue(nullptr);
    }
}

std::optional<std::string> AnyCodableLike::asString() const {
    if (const auto* text = std::get_if<3>(&value_))
        return *text;
    return std::nullopt;
}

std::optional<bool> AnyCodableLike::asBool() const {
    if (const auto* flag = std::get_if<0>(&value_))
        return *flag;
    return std::nullopt;
}

std::optional<std::int64_t> AnyCodableLike::asInt() const {
    if (const auto* whole = std::get_if<1>(&value_))
        return *whole;
    if (const auto* real = std::get_if<2>(&value_)) {
        // 2^63 itself is outside the range; the lower bound -2^63 is inside.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*real) && *real < limit && *real >= -limit)
            return static_cast<std::int64_t>(std::trunc(*real));
    }
    return std::nullopt;
}

const AnyCodableLike* AnyCodableLike::member(const std::string& key) const {
    const auto* members = asObject();
    if (members == nullptr)
        return nullptr;
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

} // namespace vidav
