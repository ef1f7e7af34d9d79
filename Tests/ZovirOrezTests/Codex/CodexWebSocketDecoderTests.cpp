// The decoder of the frames Codex's control socket sends.
#include "ZovirOrez/Codex/CodexWebSocketDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using WSEventKind = CodexWebSocketEvent::Kind;
constexpr std::size_t kDecoderLimit = 8'388'608;

/// An unmasked server frame in its shortest length form.
std::string serverFrame(std::uint8_t opcode, const std::string& payload, bool final = true) {
    std::string frame;
    frame += static_cast<char>((final ? 0x80 : 0) | opcode);
    const std::size_t length = payload.size();
    if (length <= 125) {
        frame += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        frame += '\x7E';
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xFF);
    } else {
        frame += '\x7F';
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xFF);
    }
    return frame + payload;
}

std::string closePayload(unsigned code, const std::string& reason = {}) {
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason;
}

TEST(CodexWebSocketDecoderTest, FragmentsWithAPingBetweenGiveThePingThenOneText) {
    CodexWebSocketDecoder decoder(kDecoderLimit);
    const std::string bytes = serverFrame(1, "{\"a\":", false) + serverFrame(9, "are you there") +
                              serverFrame(0, "[1,2", false) + serverFrame(0, "]}");
    // Byte by byte: nothing is lost or delivered early between the pieces.
    std::vector<CodexWebSocketEvent> events;
    for (char byte : bytes) {
        auto fed = decoder.feed(std::string_view(&byte, 1));
        ASSERT_TRUE(fed.has_value());
        events.insert(events.end(), fed->begin(), fed->end());
    }
    EXPECT_EQ(events, (std::vector<CodexWebSocketEvent>{{WSEventKind::ping, "are you there"},
                                                        {WSEventKind::text, "{\"a\":[1,2]}"}}));
    EXPECT_FALSE(decoder.hasOpenMessage());
    EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(CodexWebSocketDecoderTest, AcceptedFramesGiveTheirEvents) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<CodexWebSocketEvent> events;
    };
    const std::string seventyThousand(70'000, 'z');
    const Case cases[] = {
        {"pong", serverFrame(10, "p"), {{WSEventKind::pong, "p"}}},
        {"an empty close", serverFrame(8, ""), {{WSEventKind::close, ""}}},
        {"close 1000 with a reason",
         serverFrame(8, closePayload(1000, "bye \xC3\xA9")),
         {{WSEventKind::close, ""}}},
        {"close 4999", serverFrame(8, closePayload(4999)), {{WSEventKind::close, ""}}},
        {"70,000 bytes in the 64-bit form",
         std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x11\x70", 10) + seventyThousand,
         {{WSEventKind::text, seventyThousand}}},
        {"two messages in one chunk",
         serverFrame(1, "a") + serverFrame(1, "b"),
         {{WSEventKind::text, "a"}, {WSEventKind::text, "b"}}},
    };
    for (const auto& [name, bytes, events] : cases) {
        CodexWebSocketDecoder decoder(kDecoderLimit);
        EXPECT_EQ(decoder.feed(bytes), events) << name;
    }
}

TEST(CodexWebSocketDecoderTest, FramesThePartRefusesAreRefused) {
    using Error = CodexControlProtocolError;
    struct Case {
        const char* name;
        std::string bytes;
        Error error;
    };
    const Case cases[] = {
        {"a masked server frame", std::string("\x81\x81\x01\x02\x03\x04\x61", 7), Error::invalidFrame},
        {"a reserved bit", std::string("\xC1\x01x", 3), Error::invalidFrame},
        {"binary", serverFrame(2, "x"), Error::invalidFrame},
        {"a reserved opcode", serverFrame(3, "x"), Error::invalidFrame},
        {"a fragmented ping", serverFrame(9, "x", false), Error::invalidFrame},
        {"a ping announcing the 16-bit form", std::string("\x89\x7E\x00\x7E", 4) + std::string(126, 'p'),
         Error::invalidFrame},
        {"126 with a 16-bit length of 100", std::string("\x81\x7E\x00\x64", 4) + std::string(100, 'x'),
         Error::invalidFrame},
        {"127 with a 64-bit length of 100",
         std::string("\x81\x7F\x00\x00\x00\x00\x00\x00\x00\x64", 10) + std::string(100, 'x'),
         Error::invalidFrame},
        {"127 with the top bit set", std::string("\x81\x7F\x80\x00\x00\x00\x00\x01\x00\x00", 10),
         Error::invalidFrame},
        {"a continuation with no open message", serverFrame(0, "x"), Error::invalidFrame},
        {"a second text while one is open", serverFrame(1, "a", false) + serverFrame(1, "b"),
         Error::invalidFrame},
        {"close 1005", serverFrame(8, closePayload(1005)), Error::invalidFrame},
        {"close 999", serverFrame(8, closePayload(999)), Error::invalidFrame},
        {"close 5000", serverFrame(8, closePayload(5000)), Error::invalidFrame},
        {"close 1015", serverFrame(8, closePayload(1015)), Error::invalidFrame},
        {"a close reason that is no UTF-8", serverFrame(8, closePayload(1000, "\xFF")), Error::invalidFrame},
        {"a one-byte close", serverFrame(8, "\x03"), Error::invalidFrame},
        {"a text that is no UTF-8", serverFrame(1, "\xC3"), Error::invalidFrame},
        // Refused on the header alone: the 8 MiB of payload never need to arrive.
        {"8,388,609 bytes announced", std::string("\x81\x7F\x00\x00\x00\x00\x00\x80\x00\x01", 10),
         Error::oversized},
    };
    for (const auto& [name, bytes, error] : cases) {
        CodexWebSocketDecoder decoder(kDecoderLimit);
        EXPECT_EQ(decoder.feed(bytes), std::unexpected(error)) << name;
    }
}

TEST(CodexWebSocketDecoderTest, SizesAreBoundedByTheLimit) {
    // A message over the limit in two fragments, each within it.
    CodexWebSocketDecoder small(10);
    EXPECT_EQ(small.feed(serverFrame(1, std::string(6, 'a'), false) + serverFrame(0, std::string(6, 'b'))),
              std::unexpected(CodexControlProtocolError::oversized));
    // With a limit of 0 any payload is too big, and a chunk over 16,384 bytes is refused before it is kept.
    CodexWebSocketDecoder none(0);
    EXPECT_EQ(none.feed(serverFrame(9, "x")), std::unexpected(CodexControlProtocolError::oversized));
    CodexWebSocketDecoder chunks(0);
    EXPECT_EQ(chunks.feed(std::string(16'385, '\x8A')),
              std::unexpected(CodexControlProtocolError::oversized));
    CodexWebSocketDecoder big(kDecoderLimit);
    EXPECT_EQ(big.feed(std::string(kDecoderLimit + 15, 'x')),
              std::unexpected(CodexControlProtocolError::oversized));
    // A frame's events are dropped with the error that follows in the same chunk.
    CodexWebSocketDecoder mixed(kDecoderLimit);
    EXPECT_EQ(mixed.feed(serverFrame(1, "kept?") + serverFrame(2, "x")),
              std::unexpected(CodexControlProtocolError::invalidFrame));
}

} // namespace
} // namespace vidav
