#include "Vidav/Codex/CodexAppServerRouting.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using Handler = CodexAppServerRouting::Handler;

TEST(CodexAppServerRoutingTest, RoutesTheHandledMethodsOnly) {
    const auto params = AnyCodableLike::Object{{"threadId", AnyCodableLike::string("t")}};
    const struct {
        const char* line;
        std::optional<Handler> handler;
        std::optional<CodexRequestID> requestId;
        bool emptyParams;
    } cases[] = {
        {R"({"method":"thread/started","params":{"threadId":"t"}})", Handler::threadStarted, std::nullopt,
         false},
        {R"({"method":"thread/status/changed","params":{"threadId":"t"}})", Handler::threadStatusChanged,
         std::nullopt, false},
        {R"({"method":"thread/closed","params":{"threadId":"t"}})", Handler::threadClosed, std::nullopt,
         false},
        {R"({"method":"serverRequest/resolved","params":{"threadId":"t"}})", Handler::serverRequestResolved,
         std::nullopt, false},
        {R"({"method":"item/tool/requestUserInput","id":"r1","params":{"threadId":"t"}})",
         Handler::requestUserInput, CodexRequestID::string("r1"), false},
        {R"({"method":"item/tool/requestUserInput","id":1,"params":[1]})", Handler::requestUserInput,
         CodexRequestID::integer(1), true},
        {R"({"method":"thread/closed","params":"x"})", Handler::threadClosed, std::nullopt, true},
        {R"({"method":"configWarning","params":{}})", std::nullopt, std::nullopt, true},
        {R"({"method":"thread/closed","id":4})", std::nullopt, std::nullopt, true},
        {R"({"method":"item/commandExecution/requestApproval","id":5})", std::nullopt, std::nullopt, true},
        {R"({"method":"item/tool/requestUserInput"})", std::nullopt, std::nullopt, true},
        {R"({"id":9,"result":{}})", std::nullopt, std::nullopt, true},
        {R"({"id":9,"error":{"code":1}})", std::nullopt, std::nullopt, true},
    };
    for (const auto& testCase : cases) {
        const auto message = CodexJSONRPC::parseMessage(testCase.line);
        ASSERT_TRUE(message) << testCase.line;
        const auto route = CodexAppServerRouting::route(*message);
        if (!testCase.handler) {
            EXPECT_EQ(route, std::nullopt) << testCase.line;
            continue;
        }
        ASSERT_TRUE(route) << testCase.line;
        EXPECT_EQ(route->handler, *testCase.handler) << testCase.line;
        EXPECT_EQ(route->requestId, testCase.requestId) << testCase.line;
        EXPECT_EQ(route->params, testCase.emptyParams ? AnyCodableLike::Object{} : params) << testCase.line;
    }
}

} // namespace
} // namespace vidav
