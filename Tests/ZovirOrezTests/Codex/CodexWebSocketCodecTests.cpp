// The client's handshake and frames on Codex's control socket.
#include "ZovirOrez/Codex/CodexWebSocketCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

namespace WSCodec = CodexWebSocketCodec;

const std::string kMaskBytes("\x01\x02\x03\x04", 4);

std::string frameHead(const std::string& frame, std::size_t count) {
    return frame.substr(0, count);
}

TEST(CodexWebSocketCodecTest, LengthsTakeTheirShortestFormAndThePayloadIsMasked) {
    struct Case {
        std::size_t length;
        std::string head; // first byte, length bytes and mask
    };
    const Case cases[] = {
        {0, std::string("\x81\x80", 2) + kMaskBytes},
        {125, std::string("\x81\xFD", 2) + kMaskBytes},
        {126, std::string("\x81\xFE\x00\x7E", 4) + kMaskBytes},
        {65'535, std::string("\x81\xFE\xFF\xFF", 4) + kMaskBytes},
        {65'536, std::string("\x81\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 10) + kMaskBytes},
        {WSCodec::maxPayload, std::string("\x81\xFF\x00\x00\x00\x00\x00\x80\x00\x00", 10) + kMaskBytes},
    };
    for (const auto& [length, head] : cases) {
        const std::string payload(length, 'a');
        const auto frame = WSCodec::clientFrame(payload, WSCodec::opcodeText, kMaskBytes);
        ASSERT_TRUE(frame.has_value()) << length;
        EXPECT_EQ(frameHead(*frame, head.size()), head) << length;
        ASSERT_EQ(frame->size(), head.size() + length);
        for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i)
            EXPECT_EQ(static_cast<char>((*frame)[head.size() + i] ^ kMaskBytes[i % 4]), 'a');
    }
}

TEST(CodexWebSocketCodecTest, FramesTheClientMayNotSendAreRefused) {
    struct Case {
        const char* name;
        std::size_t length;
        std::uint8_t opcode;
        std::string mask;
    };
    const Case cases[] = {
        {"a 3-byte mask", 1, WSCodec::opcodeText, "abc"},
        {"binary", 1, 2, kMaskBytes},
        {"continuation", 1, WSCodec::opcodeContinuation, kMaskBytes},
        {"a 126-byte ping", 126, WSCodec::opcodePing, kMaskBytes},
        {"a 126-byte close", 126, WSCodec::opcodeClose, kMaskBytes},
        {"8,388,609 bytes", WSCodec::maxPayload + 1, WSCodec::opcodeText, kMaskBytes},
    };
    for (const auto& [name, length, opcode, mask] : cases)
        EXPECT_EQ(WSCodec::clientFrame(std::string(length, 'x'), opcode, mask),
                  std::unexpected(CodexControlProtocolError::invalidFrame))
            << name;
    EXPECT_TRUE(WSCodec::clientFrame(std::string(125, 'x'), WSCodec::opcodePong, kMaskBytes).has_value());
}

TEST(CodexWebSocketCodecTest, TheUpgradeRequestIsExactlySixLines) {
    EXPECT_EQ(WSCodec::upgradeRequest("dGhlIHNhbXBsZSBub25jZQ=="),
              "GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // RFC 6455's own example.
    EXPECT_EQ(WSCodec::acceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(CodexWebSocketCodecTest, UpgradeRepliesAreCheckedAsOneTable) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string accept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    struct Case {
        const char* name;
        std::string head;
        bool passes;
    };
    const Case cases[] = {
        {"any reason phrase, any letter case, tokens listed",
         "HTTP/1.1 101 Whatever You Like\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n" +
             accept + "\r\n",
         true},
        {"the real Codex's reply, as 0.177.3 sent it",
         "HTTP/1.1 101 Switching Protocols\r\nconnection: Upgrade\r\nupgrade: websocket\r\n"
         "sec-websocket-accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
         "x-codex-websocket-max-unfragmented-message-bytes: 16777216\r\n\r\n",
         true},
        {"a subprotocol is ignored",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept +
             "Sec-WebSocket-Protocol: chat\r\n\r\n",
         true},
        {"an extensions header",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept +
             "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n",
         false},
        {"Upgrade twice in two letter cases",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nupgrade: websocket\r\nConnection: Upgrade\r\n" + accept +
             "\r\n",
         false},
        {"a header line without a colon",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "Broken\r\n\r\n",
         false},
        {"HTTP/1.0", "HTTP/1.0 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n",
         false},
        {"status 200", "HTTP/1.1 200 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n",
         false},
        {"no reason phrase",
         "HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n", true},
        {"a status line of one piece",
         "HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n", false},
        {"the accept value in another case",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: S3PPLMBITXAQ9KYGZZHZRBK+XOO=\r\n\r\n",
         false},
        {"no accept value", "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", false},
        {"Connection without upgrade",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n" + accept + "\r\n", false},
        {"Upgrade names another protocol",
         "HTTP/1.1 101 OK\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n" + accept + "\r\n", false},
        {"no blank line at the end",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept, false},
        {"a byte that is not ASCII",
         "HTTP/1.1 101 \xC3\xA9\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n", false},
    };
    for (const auto& [name, head, passes] : cases) {
        const auto checked = WSCodec::validateUpgrade(head, key);
        if (passes)
            EXPECT_TRUE(checked.has_value()) << name;
        else
            EXPECT_EQ(checked, std::unexpected(CodexControlProtocolError::invalidUpgrade)) << name;
    }
    EXPECT_FALSE(WSCodec::validateUpgrade(std::string("HTTP/1.1 101 OK\r\nUpgrade: websocket\r\n"
                                                      "Connection: Upgrade\r\n") +
                                              accept + "\r\n",
                                          "another key AAAAAAAAAAAA=="));
}

} // namespace
} // namespace vidav
