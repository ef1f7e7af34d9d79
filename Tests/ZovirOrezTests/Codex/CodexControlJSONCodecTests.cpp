// The JSON-RPC of Codex's control socket: strict on receipt, exactly the members given on the way out.
#include "ZovirOrez/Codex/CodexControlJSONCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

namespace ControlJSON = CodexControlJSONCodec;
using ControlMessage = CodexJSONRPCMessage;

TEST(CodexControlJSONCodecTest, AcceptedMessagesAreClassified) {
    struct Case {
        const char* text;
        ControlMessage::Kind kind;
    };
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":3,"method":"item/tool/requestUserInput","params":{}})",
         ControlMessage::Request{"item/tool/requestUserInput", CodexRequestID::integer(3)}},
        {R"({"id":"req-7","method":"item/tool/requestUserInput"})",
         ControlMessage::Request{"item/tool/requestUserInput", CodexRequestID::string("req-7")}},
        {R"({"method":"turn/started","params":{"threadId":"t"}})",
         ControlMessage::Notification{"turn/started"}},
        {R"({"id":null,"error":{"code":-32600,"message":"bad"}})",
         ControlMessage::Error{std::nullopt, -32600, "bad"}},
        {R"({"error":{"code":5,"message":"no id"}})", ControlMessage::Error{std::nullopt, 5, "no id"}},
        {R"({"id":4,"error":{"code":-1,"message":"m"}})",
         ControlMessage::Error{CodexRequestID::integer(4), -1, "m"}},
        {R"({"id":7,"result":null})", ControlMessage::Response{CodexRequestID::integer(7)}},
        {R"({"id":1.0,"result":{}})", ControlMessage::Response{CodexRequestID::integer(1)}},
        {R"({"id":8,"result":1,"error":"not an object"})",
         ControlMessage::Response{CodexRequestID::integer(8)}},
    };
    for (const auto& [text, kind] : cases) {
        const auto decoded = ControlJSON::decode(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(decoded->kind, kind) << text;
    }
}

TEST(CodexControlJSONCodecTest, MessagesThatAreNotOneAcceptableObjectAreRefused) {
    const char* cases[] = {
        R"({"jsonrpc":"1.0","method":"m"})",
        R"({"jsonrpc":2,"method":"m"})",
        R"({"id":null,"method":"m"})",
        R"({"result":1})",
        R"({"id":null,"result":1})",
        R"({"method":"m","result":1})",
        R"({"method":"m","error":{"code":1,"message":"x"}})",
        R"({"id":1,"result":1,"error":{"code":1,"message":"x"}})",
        R"({"id":1,"error":{"code":"1","message":"x"}})",
        R"({"id":1,"error":{"code":1}})",
        R"({"id":1,"error":{"code":1.5,"message":"x"}})",
        R"({"id":true,"result":1})",
        R"({"id":1.5,"result":1})",
        R"({"id":[1],"result":1})",
        R"({"method":7})",
        R"({})",
        R"([{"id":1,"result":1}])",
        R"("text")",
        R"({"id":1})",
    };
    for (const char* text : cases)
        EXPECT_EQ(ControlJSON::decode(text),
                  std::unexpected(ControlJSON::DecodeFailure(CodexControlProtocolError::invalidEnvelope)))
            << text;
}

TEST(CodexControlJSONCodecTest, TextThatIsNoJSONKeepsTheReadersError) {
    const auto decoded = ControlJSON::decode("{\"id\":");
    ASSERT_FALSE(decoded.has_value());
    EXPECT_TRUE(std::holds_alternative<JSONParseError>(decoded.error()));
}

TEST(CodexControlJSONCodecTest, NestingPastTheDepthCapIsAnInvalidEnvelopeNotADeepRecursion) {
    const std::size_t depth = 100'000;
    const std::string text =
        "{\"method\":\"m\",\"params\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_EQ(ControlJSON::decode(text),
              std::unexpected(ControlJSON::DecodeFailure(CodexControlProtocolError::invalidEnvelope)));
}

TEST(CodexControlJSONCodecTest, NumbersKeepTheirKindAndRawHoldsEveryMember) {
    const auto decoded = ControlJSON::decode(
        R"({"id":2,"result":{"flag":false,"one":1,"whole":3.0,"half":0.5,"big":1e300,"n":null},"x":"y"})");
    ASSERT_TRUE(decoded.has_value());
    const auto& result = decoded->raw.at("result");
    EXPECT_EQ(*result.member("flag"), AnyCodableLike::boolean(false));
    EXPECT_EQ(*result.member("one"), AnyCodableLike::integer(1));
    EXPECT_EQ(*result.member("whole"), AnyCodableLike::integer(3));
    EXPECT_EQ(*result.member("half"), AnyCodableLike::number(0.5));
    EXPECT_EQ(*result.member("big"), AnyCodableLike::number(1e300));
    EXPECT_TRUE(result.member("n")->isNull());
    EXPECT_EQ(decoded->raw.at("x"), AnyCodableLike::string("y"));
}

TEST(CodexControlJSONCodecTest, EncodingWritesExactlyTheMembersGivenCompactly) {
    const AnyCodableLike::Object request{
        {"id", AnyCodableLike::integer(3)},
        {"method", AnyCodableLike::string("thread/read")},
        {"params", AnyCodableLike::object({{"threadId", AnyCodableLike::string("t-1")},
                                           {"includeTurns", AnyCodableLike::boolean(false)}})},
    };
    const auto text = ControlJSON::encode(request);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, R"({"id":3,"method":"thread/read","params":{"includeTurns":false,"threadId":"t-1"}})");
    EXPECT_EQ(text->find("jsonrpc"), std::string::npos);
    // Round trip: what we write reads back as the same request.
    const auto back = ControlJSON::decode(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->raw, request);

    EXPECT_EQ(ControlJSON::encode({{"method", AnyCodableLike::string("initialized")}}),
              R"({"method":"initialized"})");
    // Text that is no UTF-8 is refused rather than altered.
    EXPECT_EQ(ControlJSON::encode({{"result", AnyCodableLike::string("\xFF")}}),
              std::unexpected(CodexControlProtocolError::invalidEnvelope));
}

} // namespace
} // namespace vidav
