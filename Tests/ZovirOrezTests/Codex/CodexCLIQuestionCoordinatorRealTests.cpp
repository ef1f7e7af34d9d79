// The question coordinator joining a thread of the real Codex app-server (npm @openai/codex 0.177.3) over its
// control socket: another client on the same socket starts a thread and a turn whose command (from the
// loopback Responses stand-in) is "sleep 8"; the coordinator finds the thread active, resumes it and hears
// its turn complete; once idle, the thread is read and left alone.
#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A real transport that also keeps what went through it.
class RecordingControlTransport final : public CodexControlSocketTransporting {
public:
    RecordingControlTransport(const std::string& path, MainQueue& queue, asio::io_context& io)
        : inner_(std::make_unique<CodexControlSocketTransport>(path, queue, io)) {
        inner_->onConnected = [this] {
            if (auto connected = onConnected)
                connected();
        };
        inner_->onEnvelope = [this](CodexJSONRPCMessage message) {
            received.push_back(message);
            if (auto envelope = onEnvelope)
                envelope(std::move(message));
        };
        inner_->onClosed = [this] {
            if (auto closed = onClosed)
                closed();
        };
    }
    void connect() override { inner_->connect(); }
    void close() override { inner_->close(); }
    void sendEnvelope(const AnyCodableLike::Object& message,
                      std::function<void(CodexCLIWriteOutcome)> completion) override {
        sent.push_back(message);
        inner_->sendEnvelope(message, std::move(completion));
    }

    /// The requests of `method` sent for `thread`.
    std::size_t sentFor(std::string_view method, const std::string& thread) const {
        return std::ranges::count_if(sent, [&](const AnyCodableLike::Object& message) {
            const auto name = message.find("method");
            const auto params = message.find("params");
            return name != message.end() && name->second.asString() == method && params != message.end() &&
                   params->second.member("threadId") != nullptr &&
                   params->second.member("threadId")->asString() == thread;
        });
    }
    /// Whether a reply to the last request of `method` arrived.
    bool answered(std::string_view method) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            const auto name = it->find("method");
            if (name == it->end() || name->second.asString() != method)
                continue;
            const auto id = CodexRequestID::integer(*it->at("id").asInt());
            return std::ranges::any_of(received, [&](const CodexJSONRPCMessage& message) {
                const auto* response = std::get_if<CodexJSONRPCMessage::Response>(&message.kind);
                return response != nullptr && response->id == id;
            });
        }
        return false;
    }

    std::vector<AnyCodableLike::Object> sent;
    std::vector<CodexJSONRPCMessage> received;

private:
    std::unique_ptr<CodexControlSocketTransport> inner_;
};

bool isNotificationFor(const CodexJSONRPCMessage& message, std::string_view method,
                       const std::string& thread) {
    const auto* notification = std::get_if<CodexJSONRPCMessage::Notification>(&message.kind);
    const auto params = message.params();
    const auto found = params.find("threadId");
    return notification != nullptr && notification->method == method && found != params.end() &&
           found->second.asString() == thread;
}

class CodexCLIQuestionCoordinatorRealTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory scratch{"vidav-cq"};
    ManualMainQueue queue;
    IoThread io;

    /// Runs the main queue until `condition` holds, for up to `limit`.
    template <typename Condition> bool runUntil(Condition condition, std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            queue.runPending();
            if (condition())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        queue.runPending();
        return condition();
    }
};

TEST_F(CodexCLIQuestionCoordinatorRealTest, JoinsAnActiveThreadOfTheRealAppServerAndHearsItsTurnEnd) {
    std::string failure;
    const auto peer =
        testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    if (!peer) {
        GTEST_SKIP() << "the real Codex is not in the peers' cache: " << failure;
    }
    const int port = testing::freeLoopbackPort();
    ASSERT_GT(port, 0);
    testing::PeerProcess model({"/usr/bin/python3",
                                (fs::path(testing::paths::ownFixtures) / "peers/mock_openai.py").string(),
                                std::to_string(port)},
                               {"MOCK_COMMAND=sleep 8"}, scratch.path() / "model.log");
    ASSERT_TRUE(runUntil([&] { return testing::acceptsConnections(static_cast<std::uint16_t>(port)); }));

    const fs::path codexHome = scratch.path() / "ch";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(codexHome);
    fs::create_directories(work);
    testing::writeFile(codexHome / "config.toml", "model = \"gpt-5-mock\"\nmodel_provider = \"mock\"\n\n"
                                                  "[model_providers.mock]\nname = \"mock\"\n"
                                                  "base_url = \"http://127.0.0.1:" +
                                                      std::to_string(port) +
                                                      "/v1\"\nwire_api = \"responses\"\n"
                                                      "env_key = \"MOCK_API_KEY\"\n");
    testing::PeerProcess codex(
        {(*peer / "node_modules/.bin/codex").string(), "app-server", "--listen", "unix://"},
        {"CODEX_HOME=" + codexHome.string(), "MOCK_API_KEY=dummy"}, scratch.path() / "codex.log");
    const std::string socket = (codexHome / "app-server-control/app-server-control.sock").string();
    ASSERT_TRUE(runUntil([&] { return CodexControlSocketTransport::connectableSocket(socket).has_value(); }))
        << testing::readFile(scratch.path() / "codex.log");

    // Another client of the same socket starts a thread and a turn that runs "sleep 8".
    RecordingControlTransport starter(socket, queue, io.context());
    bool open = false;
    starter.onConnected = [&] { open = true; };
    starter.connect();
    ASSERT_TRUE(runUntil([&] { return open; }));
    const auto send = [&](std::int64_t id, const std::string& method, AnyCodableLike::Object params) {
        starter.sendEnvelope({{"id", AnyCodableLike::integer(id)},
                              {"method", AnyCodableLike::string(method)},
                              {"params", AnyCodableLike::object(std::move(params))}},
                             [](CodexCLIWriteOutcome) {});
    };
    send(1, "initialize",
         {{"clientInfo", AnyCodableLike::object({{"name", AnyCodableLike::string("vidav_test_starter")},
                                                 {"version", AnyCodableLike::string("1")}})}});
    ASSERT_TRUE(runUntil([&] { return starter.answered("initialize"); }));
    starter.sendEnvelope({{"method", AnyCodableLike::string("initialized")}}, [](CodexCLIWriteOutcome) {});
    send(2, "thread/start",
         {{"cwd", AnyCodableLike::string(work.string())},
          {"approvalPolicy", AnyCodableLike::string("never")},
          {"sandbox", AnyCodableLike::string("danger-full-access")}});
    ASSERT_TRUE(runUntil([&] { return starter.answered("thread/start"); }));
    std::string thread;
    for (const auto& message : starter.received)
        if (message.kind ==
            CodexJSONRPCMessage::Kind(CodexJSONRPCMessage::Response{CodexRequestID::integer(2)}))
            if (const auto* record = message.raw.at("result").member("thread"))
                thread = record->member("id")->asString().value_or("");
    ASSERT_TRUE(CodexCLIQuestionCoordinator::normalThreadID(thread) == thread) << thread;
    send(3, "turn/start",
         {{"threadId", AnyCodableLike::string(thread)},
          {"input",
           AnyCodableLike::array({AnyCodableLike::object(
               {{"type", AnyCodableLike::string("text")}, {"text", AnyCodableLike::string("run it")}})})}});
    ASSERT_TRUE(runUntil([&] {
        return std::ranges::any_of(starter.received, [&](const CodexJSONRPCMessage& message) {
            return isNotificationFor(message, "item/started", thread);
        });
    })) << testing::readFile(scratch.path() / "codex.log");

    std::vector<RecordingControlTransport*> links;
    CodexCLIQuestionCoordinator coordinator(socket, queue, nullptr, [&](const std::string& path) {
        auto link = std::make_shared<RecordingControlTransport>(path, queue, io.context());
        links.push_back(link.get());
        return link;
    });
    std::vector<CodexCLIConnectionState> states;
    coordinator.onEvent = [&](const CodexCLIQuestionEvent& event) {
        if (const auto* connection = std::get_if<CodexCLIQuestionEvent::Connection>(&event.kind))
            states.push_back(connection->state);
    };
    coordinator.checkConnection();
    ASSERT_TRUE(runUntil([&] { return coordinator.joinedThreads().contains(thread); }))
        << testing::readFile(scratch.path() / "codex.log");
    EXPECT_EQ(states, (std::vector{CodexCLIConnectionState::connecting, CodexCLIConnectionState::connected}));
    EXPECT_EQ(links.back()->sentFor("thread/read", thread), 1u);
    EXPECT_EQ(links.back()->sentFor("thread/resume", thread), 1u);

    // The joined thread's turn ends on the coordinator's own connection.
    ASSERT_TRUE(runUntil([&] {
        return std::ranges::any_of(links.back()->received, [&](const CodexJSONRPCMessage& message) {
            return isNotificationFor(message, "turn/completed", thread);
        });
    })) << testing::readFile(scratch.path() / "codex.log");
    EXPECT_EQ(coordinator.state(), CodexCLIConnectionState::connected);

    // Once idle, a new connection reads the thread and leaves it.
    coordinator.disconnect();
    coordinator.checkConnection();
    ASSERT_EQ(links.size(), 2u);
    ASSERT_TRUE(runUntil([&] { return links.back()->answered("thread/read"); }));
    queue.runPending();
    EXPECT_EQ(links.back()->sentFor("thread/read", thread), 1u);
    EXPECT_EQ(links.back()->sentFor("thread/resume", thread), 0u);
    EXPECT_TRUE(coordinator.joinedThreads().empty());
    coordinator.disconnect();
    starter.close();
    queue.runPending();
}

} // namespace
} // namespace vidav
