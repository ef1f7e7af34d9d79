// The app-server client against a scripted child (a small Python program reading its standard input) and
// against the real Codex app-server under a temporary CODEX_HOME.
#include "Vidav/Codex/CodexAppServerClient.h"

#include "Vidav/Codex/CodexAppServerExecutable.h"

#include "MainQueuePolling.h"
#include "TestSupport.h"
#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ClientResult = CodexTrustRPC::Result;
using ErrorKind = CodexAppServerError::Kind;

/// Answers each request with its own id and method as the result, records every line it reads in the file
/// named by its first argument, and obeys three notifications: "answer" {"id"} answers a request it held back
/// ("hold" requests are never answered at once), "exit" {"status"} ends it with that status, "closeInput"
/// closes its standard input and sleeps.
constexpr const char* scriptedAppServer = R"(
import json, os, sys, time
log = open(sys.argv[1], "a")
for line in sys.stdin:
    log.write(line); log.flush()
    message = json.loads(line)
    method = message.get("method")
    params = message.get("params") or {}
    if "id" in message and method != "hold":
        print(json.dumps({"id": message["id"], "result": {"method": method, "id": message["id"]}}), flush=True)
    elif method == "answer":
        print(json.dumps({"id": params["id"], "result": "late"}), flush=True)
    elif method == "exit":
        sys.exit(params["status"])
    elif method == "closeInput":
        os.close(0); time.sleep(30)
    elif method == "say":
        sys.stdout.write(params["text"]); sys.stdout.flush()
)";

class CodexAppServerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::writeFile(scratch.path() / "server.py", scriptedAppServer);
        logPath = scratch.path() / "read.log";
    }

    std::shared_ptr<CodexAppServerClient> scriptedClient() {
        auto client = CodexAppServerClient::make(
            "/usr/bin/python3", {"-u", (scratch.path() / "server.py").string(), logPath.string()},
            io.context(), queue, environmentWith({}));
        client->onMessage = [this](CodexJSONRPCMessage message) { messages.push_back(std::move(message)); };
        client->onExit = [this](int status) { events.push_back("exit " + std::to_string(status)); };
        return client;
    }

    CodexTrustRPC::Completion recording(std::string name, std::optional<ClientResult>* into = nullptr) {
        return [this, name, into](ClientResult result) {
            events.push_back(
                name + (result ? " ok" : " failed " + std::to_string(static_cast<int>(result.error().kind))));
            if (into != nullptr)
                *into = std::move(result);
        };
    }

    /// Runs the main queue until `condition` holds, for at most ten seconds.
    template <typename Condition> bool runUntil(Condition condition) {
        return testing::runQueueUntil(queue, condition, 10s);
    }

    static std::string failedWith(ErrorKind kind) {
        return " failed " + std::to_string(static_cast<int>(kind));
    }

    testing::TemporaryDirectory scratch{"vidav-app-server"};
    fs::path logPath;
    ManualMainQueue queue;
    IoThread io;
    std::vector<CodexJSONRPCMessage> messages;
    std::vector<std::string> events;
};

TEST_F(CodexAppServerClientTest, TimedOutRequestFailsAndItsLateAnswerGoesToOnMessage) {
    auto client = scriptedClient();
    ASSERT_TRUE(client->start());
    std::optional<ClientResult> result;
    const auto id = client->sendRequest("hold", std::nullopt, 0.5, recording("held", &result));
    ASSERT_EQ(id, CodexRequestID::integer(1));
    queue.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(events.empty());
    queue.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(events, std::vector<std::string>{"held" + failedWith(ErrorKind::requestTimedOut)});

    ASSERT_TRUE(
        client->sendNotification("answer", AnyCodableLike::object({{"id", AnyCodableLike::integer(1)}})));
    ASSERT_TRUE(runUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].kind,
              CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Response{CodexRequestID::integer(1)}));
    EXPECT_EQ(messages[0].raw.at("result"), AnyCodableLike::string("late"));
    EXPECT_EQ(events.size(), 1U);

    // An answer that comes first cancels the time-out.
    ASSERT_TRUE(client->sendRequest("quick", std::nullopt, 0.5, recording("quick")));
    ASSERT_TRUE(runUntil([&] { return events.size() == 2; }));
    queue.advance(1s);
    EXPECT_EQ(events,
              (std::vector<std::string>{"held" + failedWith(ErrorKind::requestTimedOut), "quick ok"}));
    client->stop();
}

TEST_F(CodexAppServerClientTest, StopFailsWaitingRequestsWithoutAnExitReport) {
    auto client = scriptedClient();
    ASSERT_TRUE(client->start());
    const int pid = client->pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(CodexAppServerChildren::contains(pid));
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(client->sendRequest("hold", std::nullopt, 0, recording(name)));
    client->stop();
    EXPECT_FALSE(client->isRunning());
    ASSERT_TRUE(runUntil([&] { return !CodexAppServerChildren::contains(pid); }));
    queue.runPending();
    const auto notConnected = failedWith(ErrorKind::notConnected);
    EXPECT_EQ(events, (std::vector<std::string>{"a" + notConnected, "b" + notConnected, "c" + notConnected}));

    // A stopped client sends nothing: the completion still comes later, on the main queue.
    EXPECT_EQ(client->sendRequest("late", std::nullopt, 0, recording("late")), std::nullopt);
    EXPECT_EQ(events.size(), 3U);
    queue.runPending();
    EXPECT_EQ(events.back(), "late" + notConnected);
    EXPECT_EQ(client->sendNotification("n", std::nullopt).error().kind, ErrorKind::notConnected);
    EXPECT_EQ(client->sendRequest("m", std::nullopt).error().kind, ErrorKind::notConnected);
}

TEST_F(CodexAppServerClientTest, ExitFailsWaitingRequestsThenReportsTheStatus) {
    auto client = scriptedClient();
    ASSERT_TRUE(client->start());
    const int pid = client->pid();
    ASSERT_TRUE(client->sendRequest("hold", std::nullopt, 0, recording("a")));
    ASSERT_TRUE(client->sendRequest("hold", std::nullopt, 0, recording("b")));
    ASSERT_TRUE(
        client->sendNotification("exit", AnyCodableLike::object({{"status", AnyCodableLike::integer(1)}})));
    ASSERT_TRUE(runUntil([&] { return events.size() == 3; }));
    const auto notConnected = failedWith(ErrorKind::notConnected);
    EXPECT_EQ(events, (std::vector<std::string>{"a" + notConnected, "b" + notConnected, "exit 1"}));
    EXPECT_FALSE(CodexAppServerChildren::contains(pid));
    EXPECT_FALSE(client->isRunning());
}

TEST_F(CodexAppServerClientTest, IdsCountFromOnePerClientUntrackedIncluded) {
    auto first = scriptedClient();
    ASSERT_TRUE(first->start());
    EXPECT_EQ(first->sendRequest("a", std::nullopt, 0, recording("a")), CodexRequestID::integer(1));
    EXPECT_EQ(first->sendRequest("b", std::nullopt), CodexRequestID::integer(2));
    EXPECT_EQ(first->sendRequest("c", std::nullopt, 0, recording("c")), CodexRequestID::integer(3));
    ASSERT_TRUE(runUntil([&] { return events.size() == 2 && messages.size() == 1; }));
    // The untracked request's answer goes to onMessage.
    EXPECT_EQ(messages[0].kind,
              CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Response{CodexRequestID::integer(2)}));
    first->stop();

    auto second = scriptedClient();
    ASSERT_TRUE(second->start());
    EXPECT_EQ(second->sendRequest("a", std::nullopt), CodexRequestID::integer(1));
    second->stop();
}

TEST_F(CodexAppServerClientTest, LinesArriveWhateverTheChunksAndAnEndlessLineEndsTheChild) {
    auto client = scriptedClient();
    ASSERT_TRUE(client->start());
    const auto say = [&](std::string text) {
        ASSERT_TRUE(client->sendNotification(
            "say", AnyCodableLike::object({{"text", AnyCodableLike::string(text)}})));
    };
    say("{\"method\":\"one\"}\n\n{\"method\":\"two\"}\r\n{\"meth");
    say("od\":\"th");
    say("ree\"}\n");
    ASSERT_TRUE(runUntil([&] { return messages.size() == 3; }));
    EXPECT_EQ(messages[2].kind, CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Notification{"three"}));

    const std::string block(1024 * 1024, 'x');
    for (std::size_t sent = 0; sent <= CodexAppServerClient::maxLineBytes; sent += block.size())
        say(block);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.front().rfind("exit ", 0), 0U);
    EXPECT_FALSE(client->isRunning());
}

TEST_F(CodexAppServerClientTest, WritingToAChildThatStoppedReadingFailsTheRequest) {
    auto client = scriptedClient();
    ASSERT_TRUE(client->start());
    ASSERT_TRUE(client->sendNotification("closeInput", std::nullopt));
    ASSERT_TRUE(runUntil([&] { return testing::readFile(logPath).find("closeInput") != std::string::npos; }));
    std::optional<ClientResult> result;
    std::optional<CodexRequestID> id;
    // The child may take a moment to close its input; a write before that still succeeds.
    ASSERT_TRUE(runUntil([&] {
        if (!result || *result) {
            result.reset();
            id = client->sendRequest("hold", std::nullopt, 0, recording("w", &result));
            queue.runPending();
            std::this_thread::sleep_for(20ms);
            queue.runPending();
        }
        return result && !*result;
    }));
    EXPECT_TRUE(id.has_value());
    EXPECT_EQ(result->error().kind, ErrorKind::writeFailed);
    EXPECT_FALSE(result->error().message.empty());
    client->stop();
}

TEST_F(CodexAppServerClientTest, StartRefusesAMissingExecutable) {
    const auto missing = (scratch.path() / "no-codex").string();
    auto client = CodexAppServerClient::make(missing, CodexAppServerClient::appServerArguments(),
                                             io.context(), queue, environmentWith({}));
    EXPECT_EQ(client->start().error(), CodexAppServerError::of(ErrorKind::executableMissing, missing));
    EXPECT_FALSE(client->isRunning());
}

/// The platform folder of the npm package: what a desktop bundle carries as "Contents/Resources/codex-cli".
fs::path codexPlatformFolder(std::string& failure) {
    const auto folder =
        testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    if (!folder)
        return {};
    return *folder / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl";
}

TEST_F(CodexAppServerClientTest, RealAppServerShakesHandsListsAndRefusesAnUnknownThread) {
    std::string failure;
    const fs::path platform = codexPlatformFolder(failure);
    ASSERT_FALSE(platform.empty()) << failure;
    const fs::path codexHome = scratch.path() / "codex-home";
    fs::create_directories(codexHome);
    // The binary as a desktop bundle carries it (a hard link, so the process table shows the bundle's path),
    // which is what makes it a Codex to the process search.
    const fs::path bundle = scratch.path() / "Codex.app";
    fs::create_directories(bundle / "Contents/Resources");
    std::error_code linkError;
    fs::create_hard_link(platform / "bin/codex", bundle / "Contents/Resources/codex", linkError);
    if (linkError)
        fs::copy_file(platform / "bin/codex", bundle / "Contents/Resources/codex");
    const auto executable = CodexAppServerExecutable::find({bundle}, {});
    ASSERT_EQ(executable, bundle / "Contents/Resources/codex");
    auto client = CodexAppServerClient::make(
        executable->string(), CodexAppServerClient::appServerArguments(), io.context(), queue,
        environmentWith({{"CODEX_HOME", codexHome.string()}, {"OPENAI_BASE_URL", "http://127.0.0.1:9/v1"}}));
    client->onMessage = [this](CodexJSONRPCMessage message) { messages.push_back(std::move(message)); };
    client->onExit = [this](int status) { events.push_back("exit " + std::to_string(status)); };
    ASSERT_TRUE(client->start());
    const int pid = client->pid();
    ASSERT_GT(pid, 0);

    // Our own child never counts as a user's Codex, though it is Codex.
    const auto table = ProcessTableReader::system();
    EXPECT_EQ(CodexProcesses::findCodexPids(table, {pid}, [](std::int32_t) { return false; }),
              std::vector<std::int32_t>{pid});
    EXPECT_TRUE(CodexProcesses::findCodexPids(table, {pid}).empty());
    EXPECT_EQ(std::ranges::count(CodexProcesses::findCodexPids(table, {}), pid), 0);

    std::optional<ClientResult> handshake;
    ASSERT_EQ(client->initializeHandshake("Vidav", "1.2.3", 10.0, recording("initialize", &handshake)),
              CodexRequestID::integer(1));
    ASSERT_TRUE(runUntil([&] { return handshake.has_value(); }));
    ASSERT_TRUE(*handshake) << static_cast<int>(handshake->error().kind) << handshake->error().message;
    EXPECT_TRUE(handshake->value().member("userAgent") != nullptr);

    std::optional<ClientResult> listed;
    client->sendRequest("thread/list", AnyCodableLike::object({{"limit", AnyCodableLike::integer(10)}}), 10.0,
                        recording("list", &listed));
    std::optional<ClientResult> read;
    client->sendRequest("thread/read",
                        AnyCodableLike::object(
                            {{"threadId", AnyCodableLike::string("00000000-0000-4000-8000-000000000000")}}),
                        10.0, recording("read", &read));
    ASSERT_TRUE(runUntil([&] { return listed && read; }));
    ASSERT_TRUE(*listed);
    EXPECT_EQ(*listed->value().member("data"), AnyCodableLike::array({}));
    ASSERT_FALSE(*read);
    EXPECT_EQ(read->error().kind, ErrorKind::requestFailed);
    EXPECT_EQ(read->error().code, -32600);
    // The answers carry no "jsonrpc", and the server's own notifications reached onMessage.
    for (const auto& message : messages)
        EXPECT_FALSE(message.raw.contains("jsonrpc"));

    // What went over the wire: the handshake's exact line, then "initialized".
    client->stop();
    ASSERT_TRUE(runUntil([&] { return !CodexAppServerChildren::contains(pid); }));
    queue.runPending();
    EXPECT_TRUE(std::ranges::find(events, std::string("exit 0")) == events.end());
}

TEST_F(CodexAppServerClientTest, WritesTheHandshakeLineThenInitialized) {
    auto client = scriptedClient();
    ASSERT_TRUE(client->start());
    std::optional<ClientResult> handshake;
    client->initializeHandshake("Vidav", "1.2.3", 10.0, recording("initialize", &handshake));
    ASSERT_TRUE(runUntil(
        [&] { return handshake && testing::readFile(logPath).find("initialized") != std::string::npos; }));
    EXPECT_EQ(testing::readFile(logPath),
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":null,"
              "\"clientInfo\":{\"name\":\"Vidav\",\"version\":\"1.2.3\"}}}\n"
              "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\"}\n");
    client->stop();
}

} // namespace
} // namespace vidav
