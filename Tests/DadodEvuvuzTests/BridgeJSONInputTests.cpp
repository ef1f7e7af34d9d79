// The real vidav-bridge on payloads that are hard to parse: very wide objects, broken escapes, NUL bytes.
#include "BridgeHarness.h"
#include "TestSupport.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

class BridgeJSONInput : public ::testing::Test {
protected:
    TemporaryDirectory directory{"vidav-bridge"};
    std::filesystem::path socketPath = directory.path() / "hook.sock";

    /// Runs the bridge as Claude Code's hook with `input` and checks what every run must do.
    BridgeResult run(std::string input, std::chrono::milliseconds giveUpAfter = 15s) const {
        BridgeLaunch launch;
        launch.arguments = {"--source", "claude"};
        launch.input = std::move(input);
        launch.environment["VIDAV_SOCKET_PATH"] = socketPath.string();
        launch.giveUpAfter = giveUpAfter;
        BridgeResult result = runBridge(launch);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
        return result;
    }
};

TEST_F(BridgeJSONInput, ATenMebibytePayloadOfTwoHundredThousandKeysArrivesIntact) {
    constexpr std::size_t keyCount = 200'000;
    constexpr std::size_t payloadBytes = 10 * 1024 * 1024;
    std::string toolInput = "{";
    for (std::size_t i = 0; i < keyCount; ++i) {
        if (i > 0)
            toolInput += ',';
        // Descending names, so that an order kept by sorting would show; values fill the payload to size.
        toolInput += "\"file" + std::to_string(keyCount - i) + "\":\"" +
                     std::string(payloadBytes / keyCount - 12, static_cast<char>('a' + i % 26)) + "\"";
    }
    toolInput += "}";
    const std::string input =
        R"({"session_id":"wide","hook_event_name":"PreToolUse","tool_name":"Write","tool_input":)" +
        toolInput + "}";
    ASSERT_GE(input.size(), payloadBytes);

    ScriptedSocketServer server(socketPath, {});
    // Parsing was quadratic in the key count and held the bridge for minutes; a generous bound, not a timing.
    run(input, 120s);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto request = parseJSON(requests.front().bytes);
    ASSERT_TRUE(request && request->is_object());
    EXPECT_EQ((*request)["session_id"], "wide");
    const JSONValue& arrived = (*request)["tool_input"];
    ASSERT_EQ(arrived.size(), keyCount);
    // Same keys, values and order: the object prints back to the text sent (compared without printing 10
    // MiB).
    EXPECT_TRUE(compactJSON(arrived) == toolInput);
}

TEST_F(BridgeJSONInput, ATextCutInsideAnEmojiArrivesWithTheReplacementCharacter) {
    ScriptedSocketServer server(socketPath, {});
    run(R"({"session_id":"s","hook_event_name":"PostToolUse","tool_name":"Bash",)"
        R"("tool_input":{"command":"echo \ud83d"},"tool_response":{"stdout":"\udc00 \ud83d\ude00"}})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto request = parseJSON(requests.front().bytes);
    ASSERT_TRUE(request && request->is_object());
    EXPECT_EQ((*request)["tool_input"]["command"], "echo \xEF\xBF\xBD");
    EXPECT_EQ((*request)["tool_response"]["stdout"], "\xEF\xBF\xBD \xF0\x9F\x98\x80");
    EXPECT_EQ((*request)["hook_event_name"], "PostToolUse");
}

TEST_F(BridgeJSONInput, APayloadWithANulByteSendsNothing) {
    // The parser alone stops at the NUL and would send the event in front of it.
    ScriptedSocketServer server(socketPath, {});
    run(std::string(R"({"session_id":"s","hook_event_name":"Stop"})"
                    "\0junk"sv));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace vidav::testing
