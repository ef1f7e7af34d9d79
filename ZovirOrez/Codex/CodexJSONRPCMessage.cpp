#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <cstring>

namespace vidav {

AnyCodableLike::Object CodexJSONRPCMessage::params() const {
    const auto found = raw.find("params");
    if (found != raw.end()) {
        if (const auto* members = found->second.asObject())
            return *members;
    }
    return {};
}

namespace CodexJSONRPC {
namespace {

std::string rpcEnvelopeLine(JSONValue envelope) {
    std::string line = compactJSON(envelope);
    line.push_back('\n');
    return line;
}

} // namespace

std::optional<CodexJSONRPCMessage> parseMessage(std::string_view line) {
    auto parsed = parseJSON(line);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const JSONValue& object = *parsed;
    AnyCodableLike converted = AnyCodableLike::from(object);
    AnyCodableLike::Object raw;
    if (auto* members = converted.asObject())
        raw = std::move(*members);
    const auto message = [&raw](CodexJSONRPCMessage::Kind kind) {
        return CodexJSONRPCMessage{std::move(raw), std::move(kind)};
    };
    const JSONValue* id = jsonMember(object, "id");

    if (const JSONValue* error = jsonMember(object, "error"); error != nullptr && error->is_object()) {
        CodexJSONRPCMessage::Error kind;
        kind.id = CodexRequestID::decode(id);
        if (const JSONValue* code = jsonMember(*error, "code"))
            kind.code = AnyCodableLike::from(*code).asInt().value_or(0);
        if (const JSONValue* text = jsonMember(*error, "message"); text != nullptr && text->is_string())
            kind.message = text->get<std::string>();
        return message(std::move(kind));
    }
    if (const JSONValue* method = jsonMember(object, "method"); method != nullptr && method->is_string()) {
        if (auto requestId = CodexRequestID::decode(id))
            return message(CodexJSONRPCMessage::Request{method->get<std::string>(), std::move(*requestId)});
        return message(CodexJSONRPCMessage::Notification{method->get<std::string>()});
    }
    if (auto answerId = CodexRequestID::decode(id))
        return message(CodexJSONRPCMessage::Response{std::move(*answerId)});
    return std::nullopt;
}

std::vector<CodexJSONRPCMessage> drainMessages(LineBuffer& buffer) {
    std::vector<CodexJSONRPCMessage> messages;
    const char* const data = buffer.bytes.data();
    const std::size_t size = buffer.bytes.size();
    std::size_t lineStart = 0;
    std::size_t position = buffer.searched;
    while (position < size) {
        const void* found = std::memchr(data + position, '\n', size - position);
        if (found == nullptr)
            break;
        const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        if (end > lineStart) {
            if (auto message = parseMessage(std::string_view(data + lineStart, end - lineStart)))
                messages.push_back(std::move(*message));
        }
        lineStart = end + 1;
        position = lineStart;
    }
    if (lineStart == 0) {
        buffer.searched = size;
        return messages;
    }
    buffer.bytes.erase(0, lineStart);
    buffer.searched = buffer.bytes.size();
    return messages;
}

std::string requestLine(std::int64_t id, std::string_view method,
                        const std::optional<AnyCodableLike>& params) {
    JSONValue envelope = JSONValue::object();
    envelope["jsonrpc"] = "2.0";
    envelope["id"] = id;
    envelope["method"] = std::string(method);
    if (params)
        envelope["params"] = params->toJSON();
    return rpcEnvelopeLine(std::move(envelope));
}

std::string notificationLine(std::string_view method, const std::optional<AnyCodableLike>& params) {
    JSONValue envelope = JSONValue::object();
    envelope["jsonrpc"] = "2.0";
    envelope["method"] = std::string(method);
    if (params)
        envelope["params"] = params->toJSON();
    return rpcEnvelopeLine(std::move(envelope));
}

std::string responseLine(const CodexRequestID& id, const std::optional<AnyCodableLike>& result) {
    JSONValue envelope = JSONValue::object();
    envelope["jsonrpc"] = "2.0";
    envelope["id"] = id.jsonValue();
    envelope["result"] = result ? result->toJSON() : JSONValue::object();
    return rpcEnvelopeLine(std::move(envelope));
}

} // namespace CodexJSONRPC
} // namespace vidav
