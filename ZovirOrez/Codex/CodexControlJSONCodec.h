// The JSON of Codex's control socket: one JSON-RPC object per text frame, never a batch, "jsonrpc" optional
// on receipt and never written.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"
#include "ZovirOrez/Codex/CodexControlProtocolError.h"
#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace vidav::CodexControlJSONCodec {

/// Why a payload is no message: text that is no JSON (the reader's own error), or JSON that is no acceptable
/// JSON-RPC object (`invalidEnvelope`; nesting past `kMaxJSONDepth` counts as that too).
using DecodeFailure = std::variant<JSONParseError, CodexControlProtocolError>;

/// The compact JSON text of `message`, exactly the members given (no "jsonrpc" is added). Fails only for text
/// that is not UTF-8, which the writer refuses rather than alters.
[[nodiscard]] std::expected<std::string, CodexControlProtocolError>
encode(const AnyCodableLike::Object& message);

/// One received text payload as a message, classified more strictly than `CodexJSONRPC::parseMessage`: an
/// id is an integer (1.0 counts as 1), a string or null, never a boolean or a fraction; "jsonrpc", when
/// present, is "2.0"; a method never comes with a result or an error; a response has an id; an error object
/// has an integer "code" and a string "message".
[[nodiscard]] std::expected<CodexJSONRPCMessage, DecodeFailure> decode(std::string_view payload);

} // namespace vidav::CodexControlJSONCodec
