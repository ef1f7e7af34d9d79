#include "ZovirOrez/Codex/CodexControlJSONCodec.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vidav::CodexControlJSONCodec {
namespace {

using Error = CodexControlProtocolError;

/// A parsed value as `AnyCodableLike`: a whole number that fits 64 bits is an integer however it was
/// written (1.0 too), a non-finite number is refused.
std::expected<AnyCodableLike, Error> controlValue(const JSONValue& value) {
    switch (value.type()) {
    case JSONValue::value_t::null:
        return AnyCodableLike::null();
    case JSONValue::value_t::boolean:
        return AnyCodableLike::boolean(value.get<bool>());
    case JSONValue::value_t::number_integer:
        return AnyCodableLike::integer(value.get<std::int64_t>());
    case JSONValue::value_t::number_unsigned: {
        const auto whole = value.get<std::uint64_t>();
        if (whole <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return AnyCodableLike::integer(static_cast<std::int64_t>(whole));
        return AnyCodableLike::number(static_cast<double>(whole));
    }
    case JSONValue::value_t::number_float: {
        const double real = value.get<double>();
        if (!std::isfinite(real))
            return std::unexpected(Error::invalidEnvelope);
        // 2^63 itself is outside the signed range; -2^63 is inside.
        constexpr double limit = 9223372036854775808.0;
        if (real == std::trunc(real) && real < limit && real >= -limit)
            return AnyCodableLike::integer(static_cast<std::int64_t>(real));
        return AnyCodableLike::number(real);
    }
    case JSONValue::value_t::string:
        return AnyCodableLike::string(value.get<std::string>());
    case JSONValue::value_t::array: {
        AnyCodableLike::Array items;
        items.reserve(value.size());
        for (const auto& item : value) {
            auto converted = controlValue(item);
            if (!converted)
                return converted;
            items.push_back(std::move(*converted));
        }
        return AnyCodableLike::array(std::move(items));
    }
    case JSONValue::value_t::object: {
        AnyCodableLike::Object members;
        for (const auto& [key, member] : value.items()) {
            auto converted = controlValue(member);
            if (!converted)
                return converted;
            members.insert_or_assign(key, std::move(*converted));
        }
        return AnyCodableLike::object(std::move(members));
    }
    default:
        return std::unexpected(Error::invalidEnvelope);
    }
}

} // namespace

std::expected<std::string, Error> encode(const AnyCodableLike::Object& message) {
    try {
        return AnyCodableLike::object(message).toJSON().dump(-1, ' ', false,
                                                             JSONValue::error_handler_t::strict);
    } catch (const JSONValue::exception&) {
        return std::unexpected(Error::invalidEnvelope);
    }
}

std::expected<CodexJSONRPCMessage, DecodeFailure> decode(std::string_view payload) {
    const auto refused = std::unexpected(DecodeFailure(Error::invalidEnvelope));
    auto parsed = parseJSON(payload);
    if (!parsed) {
        if (parsed.error().kind == JSONParseError::Kind::tooDeep)
            return refused;
        return std::unexpected(DecodeFailure(parsed.error()));
    }
    if (!parsed->is_object())
        return refused;
    auto converted = controlValue(*parsed);
    if (!converted)
        return std::unexpected(DecodeFailure(converted.error()));
    AnyCodableLike::Object raw = std::move(*converted->asObject());
    if (raw.empty())
        return refused;
    const auto member = [&raw](const std::string& key) -> const AnyCodableLike* {
        const auto found = raw.find(key);
        return found == raw.end() ? nullptr : &found->second;
    };

    if (const auto* version = member("jsonrpc"); version != nullptr && version->asString() != "2.0")
        return refused;
    const AnyCodableLike* idMember = member("id");
    std::optional<CodexRequestID> id;
    if (idMember != nullptr && !idMember->isNull()) {
        // Only the integer case equals the integer made of its own value: 1.5 is a fraction, true no number.
        if (auto text = idMember->asString())
            id = CodexRequestID::string(std::move(*text));
        else if (idMember->asInt() && *idMember == AnyCodableLike::integer(*idMember->asInt()))
            id = CodexRequestID::integer(*idMember->asInt());
        else
            return refused;
    }
    const AnyCodableLike* method = member("method");
    if (method != nullptr && !method->asString())
        return refused;
    const AnyCodableLike* result = member("result");
    const AnyCodableLike* error = member("error");

    std::optional<CodexJSONRPCMessage::Kind> kind;
    if (method != nullptr) {
        if (result != nullptr || error != nullptr || (idMember != nullptr && !id))
            return refused;
        if (id)
            kind = CodexJSONRPCMessage::Request{*method->asString(), *id};
        else
            kind = CodexJSONRPCMessage::Notification{*method->asString()};
    } else if (error != nullptr && error->asObject() != nullptr) {
        if (result != nullptr)
            return refused;
        const AnyCodableLike* code = error->member("code");
        const AnyCodableLike* message = error->member("message");
        if (code == nullptr || !code->asInt() || *code != AnyCodableLike::integer(*code->asInt()) ||
            message == nullptr || !message->asString())
            return refused;
        kind = CodexJSONRPCMessage::Error{id, *code->asInt(), *message->asString()};
    } else if (result != nullptr && id) {
        kind = CodexJSONRPCMessage::Response{*id};
    } else {
        return refused;
    }
    return CodexJSONRPCMessage{std::move(raw), std::move(*kind)};
}

} // namespace vidav::CodexControlJSONCodec
