#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vidav {
namespace {

using Message = CodexJSONRPCMessage;
using ID = CodexRequestID;

std::optional<Message::Kind> rpcKindOf(std::string_view text) {
    auto message = CodexJSONRPC::parseMessage(text);
    if (!message)
        return std::nullopt;
    return message->kind;
}

TEST(CodexJSONRPCMessageTest, ClassifiesEachShape) {
    const struct {
        const char* text;
        std::optional<Message::Kind> kind;
    } cases[] = {
        {R"({"id":7,"result":{"ok":true}})", Message::Response{ID::integer(7)}},
        {R"({"id":"a1","error":{"code":-32601,"message":"nope"}})",
         Message::Error{ID::string("a1"), -32601, "nope"}},
        {R"({"error":{"message":"lost"}})", Message::Error{std::nullopt, 0, "lost"}},
        {R"({"method":"thread/closed","params":{"threadId":"t"}})", Message::Notification{"thread/closed"}},
        {R"({"method":"thread/closed","id":3,"params":{}})",
         Message::Request{"thread/closed", ID::integer(3)}},
        // The error rule wins over "method" and "result".
        {R"({"id":4,"method":"m","error":{}})", Message::Error{ID::integer(4), 0, ""}},
        {R"({"id":4,"result":1,"error":{"code":2.7,"message":5}})", Message::Error{ID::integer(4), 2, ""}},
        // An "error" that is no object is ignored.
        {R"({"id":5,"error":"bad"})", Message::Response{ID::integer(5)}},
        {R"({"id":6})", Message::Response{ID::integer(6)}},
        {R"({"id":"r1","method":"item/tool/requestUserInput"})",
         Message::Request{"item/tool/requestUserInput", ID::string("r1")}},
        {R"({"id":2.0,"result":null})", Message::Response{ID::integer(2)}},
        // A fractional id would be truncated onto another request's id: it counts as none.
        {R"({"id":2.5,"result":null})", std::nullopt},
        {R"({"id":2.5,"method":"m"})", Message::Notification{"m"}},
        {R"({"id":1e300,"result":null})", std::nullopt},
        {R"({"id":true,"result":null})", std::nullopt},
        {R"({"id":[1],"result":null})", std::nullopt},
        {R"([{"id":1}])", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"result":{}})", std::nullopt},
        {R"({"id":null,"result":{}})", std::nullopt},
        {R"({"method":7})", std::nullopt},
        {R"(not json)", std::nullopt},
        {R"({"id":1,)", std::nullopt},
        {"{\"id\":9,\"result\":0}\r", Message::Response{ID::integer(9)}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(rpcKindOf(testCase.text), testCase.kind) << testCase.text;
}

TEST(CodexJSONRPCMessageTest, KeepsTheWholeObjectAndReadsParams) {
    const auto message = CodexJSONRPC::parseMessage(R"({"id":7,"result":{"ok":true},"jsonrpc":"2.0"})");
    ASSERT_TRUE(message);
    const auto* result = &message->raw.at("result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->member("ok")->asBool(), true);
    EXPECT_TRUE(message->params().empty());

    const auto withParams = CodexJSONRPC::parseMessage(R"({"method":"m","params":{"a":[1,"x",null]}})");
    ASSERT_TRUE(withParams);
    EXPECT_EQ(
        withParams->params().at("a"),
        AnyCodableLike::array({AnyCodableLike::integer(1), AnyCodableLike::string("x"), AnyCodableLike()}));
    const auto listParams = CodexJSONRPC::parseMessage(R"({"method":"m","params":[1]})");
    ASSERT_TRUE(listParams);
    EXPECT_TRUE(listParams->params().empty());
}

TEST(CodexJSONRPCMessageTest, ValuesConvertAndReadByCase) {
    const auto value = [](const char* text) { return AnyCodableLike::from(*parseJSON(text)); };
    EXPECT_EQ(value("true"), AnyCodableLike::boolean(true));
    EXPECT_EQ(value("1"), AnyCodableLike::integer(1));
    EXPECT_EQ(value("1.5"), AnyCodableLike::number(1.5));
    EXPECT_EQ(value("null"), AnyCodableLike::null());
    EXPECT_EQ(value("18446744073709551615"), AnyCodableLike::number(18446744073709551615.0));
    EXPECT_NE(value("1"), value("1.0"));
    EXPECT_EQ(value(R"({"a":1,"b":[true]})"), value(R"({"b":[true],"a":1})"));

    EXPECT_EQ(AnyCodableLike::integer(1).asBool(), std::nullopt);
    EXPECT_EQ(AnyCodableLike::number(2.9).asInt(), 2);
    EXPECT_EQ(AnyCodableLike::number(-2.9).asInt(), -2);
    EXPECT_EQ(AnyCodableLike::number(1e30).asInt(), std::nullopt);
    EXPECT_EQ(AnyCodableLike::number(9223372036854775808.0).asInt(), std::nullopt);
    EXPECT_EQ(AnyCodableLike::integer(4).asString(), std::nullopt);
    EXPECT_EQ(AnyCodableLike::boolean(true).asInt(), std::nullopt);
    EXPECT_EQ(AnyCodableLike::string("4").asInt(), std::nullopt);

    const auto nested = value(R"({"x":[1,2.5,"s",false,null,{}]})");
    EXPECT_EQ(AnyCodableLike::from(nested.toJSON()), nested);
}

TEST(CodexJSONRPCMessageTest, IdsKeepTheirCaseAsKeysAndInAnswers) {
    EXPECT_NE(ID::integer(1), ID::string("1"));
    const std::set<ID> keys{ID::integer(1), ID::string("1")};
    EXPECT_EQ(keys.size(), 2U);

    EXPECT_EQ(CodexJSONRPC::responseLine(ID::string("r1"), AnyCodableLike::boolean(true)),
              "{\"jsonrpc\":\"2.0\",\"id\":\"r1\",\"result\":true}\n");
    EXPECT_EQ(CodexJSONRPC::responseLine(ID::integer(12), std::nullopt),
              "{\"jsonrpc\":\"2.0\",\"id\":12,\"result\":{}}\n");
    EXPECT_EQ(CodexJSONRPC::requestLine(3, "thread/list", std::nullopt),
              "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"thread/list\"}\n");
    EXPECT_EQ(CodexJSONRPC::notificationLine("initialized", std::nullopt),
              "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\"}\n");
    EXPECT_EQ(CodexJSONRPC::notificationLine("n", AnyCodableLike::object({{"k", AnyCodableLike()}})),
              "{\"jsonrpc\":\"2.0\",\"method\":\"n\",\"params\":{\"k\":null}}\n");
}

std::vector<Message::Kind> drainedKinds(CodexJSONRPC::LineBuffer& buffer, std::string chunk) {
    buffer.bytes += chunk;
    std::vector<Message::Kind> kinds;
    for (auto& message : CodexJSONRPC::drainMessages(buffer))
        kinds.push_back(message.kind);
    return kinds;
}

TEST(CodexJSONRPCMessageTest, FramesLinesAcrossChunks) {
    using Kinds = std::vector<Message::Kind>;
    CodexJSONRPC::LineBuffer buffer;
    EXPECT_EQ(drainedKinds(buffer, "{\"id\":1}\n{\"method\":\"a\"}\n"),
              (Kinds{Message::Response{ID::integer(1)}, Message::Notification{"a"}}));
    EXPECT_TRUE(buffer.bytes.empty());

    EXPECT_EQ(drainedKinds(buffer, "{\"met"), Kinds{});
    EXPECT_EQ(drainedKinds(buffer, "hod\":"), Kinds{});
    EXPECT_EQ(buffer.bytes, "{\"method\":");
    EXPECT_EQ(drainedKinds(buffer, "\"b\"}\r\n\n\n{\"id\":2}\nnot json\n{\"id\":"),
              (Kinds{Message::Notification{"b"}, Message::Response{ID::integer(2)}}));
    EXPECT_EQ(buffer.bytes, "{\"id\":");
    EXPECT_EQ(drainedKinds(buffer, "3}\n"), Kinds{Message::Response{ID::integer(3)}});
    EXPECT_TRUE(buffer.bytes.empty());
    EXPECT_EQ(buffer.searched, 0U);
}

} // namespace
} // namespace vidav
