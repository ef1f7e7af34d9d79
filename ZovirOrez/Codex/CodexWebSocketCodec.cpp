#include "ZovirOrez/Codex/CodexWebSocketCodec.h"

#include "ZovirOrez/Support/Base64.h"
#include "ZovirOrez/Support/Digest.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace vidav::CodexWebSocketCodec {
namespace {

constexpr std::string_view handshakeGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

/// The pieces of `text` between `separator`s, empty pieces dropped.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

std::string upgradeRequest(std::string_view key) {
    std::string request = "GET / HTTP/1.1\r\n"
                          "Host: localhost\r\n"
                          "Upgrade: websocket\r\n"
                          "Connection: Upgrade\r\n"
                          "Sec-WebSocket-Key: ";
    request += key;
    request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    return request;
}

std::string acceptValue(std::string_view key) {
    std::string input(key);
    input += handshakeGUID;
    const SHA1Digest digest = sha1(input);
    return base64Encoded(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::expected<void, CodexControlProtocolError> validateUpgrade(std::string_view head, std::string_view key) {
    const auto refused = std::unexpected(CodexControlProtocolError::invalidUpgrade);
    if (std::ranges::any_of(head, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ||
        !head.ends_with("\r\n\r\n"))
        return refused;

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= head.size();) {
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    const auto status = nonEmptyPieces(lines.front(), ' ');
    if (status.size() < 2 || status[0] != "HTTP/1.1" || status[1] != "101")
        return refused;

    std::map<std::string, std::string_view> headers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return refused;
        if (!headers.emplace(lowercased(line.substr(0, colon)), trimmedSpacesAndTabs(line.substr(colon + 1)))
                 .second)
            return refused;
    }
    const auto header = [&](const std::string& name) -> std::optional<std::string_view> {
        const auto found = headers.find(name);
        return found == headers.end() ? std::nullopt : std::optional(found->second);
    };

    const auto upgrade = header("upgrade");
    if (!upgrade || lowercased(*upgrade) != "websocket")
        return refused;
    const auto connection = header("connection");
    if (!connection)
        return refused;
    const std::string connectionTokens = lowercased(*connection);
    const auto tokens = nonEmptyPieces(connectionTokens, ',');
    if (std::ranges::none_of(tokens,
                             [](std::string_view token) { return trimmedSpacesAndTabs(token) == "upgrade"; }))
        return refused;
    const auto accept = header("sec-websocket-accept");
    if (!accept || *accept != acceptValue(key))
        return refused;
    if (header("sec-websocket-extensions"))
        return refused;
    return {};
}

std::expected<std::string, CodexControlProtocolError>
clientFrame(std::string_view payload, std::uint8_t opcode, std::string_view mask) {
    const bool control = opcode >= opcodeClose;
    if (mask.size() != 4 ||
        (opcode != opcodeText && opcode != opcodeClose && opcode != opcodePing && opcode != opcodePong) ||
        payload.size() > maxPayload || (control && payload.size() > 125))
        return std::unexpected(CodexControlProtocolError::invalidFrame);

    std::string frame;
    frame.reserve(payload.size() + 14);
    frame += static_cast<char>(0x80 | opcode);
    const std::size_t length = payload.size();
    if (length <= 125) {
        frame += static_cast<char>(0x80 | length);
    } else if (length <= 0xFFFF) {
        frame += static_cast<char>(0xFE);
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xFF);
    } else {
        frame += static_cast<char>(0xFF);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xFF);
    }
    frame += mask;
    const std::size_t start = frame.size();
    frame += payload;
    for (std::size_t i = 0; i < length; ++i)
        frame[start + i] = static_cast<char>(frame[start + i] ^ mask[i % 4]);
    return frame;
}

} // namespace vidav::CodexWebSocketCodec
