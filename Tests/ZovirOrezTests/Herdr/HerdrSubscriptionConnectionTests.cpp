#include "ZovirOrez/Herdr/HerdrSubscriptionConnection.h"

#include "ScriptedHerdrServer.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <asio/post.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav {
namespace {

using testing::ScriptedHerdrServer;
using Reason = HerdrSubscriptionConnection::CloseReason;
using namespace std::chrono_literals;

/// What a connection handed over, from the I/O thread; the test waits by looking.
struct Received {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<JSONValue> lines;
    std::vector<Reason> closes;

    HerdrSubscriptionConnection::LineHandler onLine() {
        return [this](const JSONValue& line) {
            const std::lock_guard guard(lock);
            lines.push_back(line);
            changed.notify_all();
        };
    }
    HerdrSubscriptionConnection::CloseHandler onClose() {
        return [this](Reason reason) {
            const std::lock_guard guard(lock);
            closes.push_back(reason);
            changed.notify_all();
        };
    }
    /// Waits (generously, for a loaded machine) until `ready` holds under the lock.
    template <typename Ready> bool waitUntil(Ready ready) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 60s, [&] { return ready(*this); });
    }
};

JSONValue request() {
    return JSONValue::parse(R"({"id":"r1","method":"events.subscribe","params":{"subscriptions":[]}})");
}

struct HerdrSubscriptionConnectionTest : ::testing::Test {
    IoThread io;
    ScriptedHerdrServer herdr;
    Received received;

    std::shared_ptr<HerdrSubscriptionConnection> started() {
        auto connection = HerdrSubscriptionConnection::make(io.context(), herdr.path(), 5.0);
        EXPECT_TRUE(connection->start(request(), received.onLine(), received.onClose()));
        // The acknowledgement is the first line: the server holds the connection from here on.
        EXPECT_TRUE(received.waitUntil([](Received& r) { return r.lines.size() == 1; }));
        return connection;
    }
};

TEST_F(HerdrSubscriptionConnectionTest, APathMustFitASocketAddress) {
    const struct {
        std::size_t bytes;
        bool made;
    } cases[] = {{0, false}, {1, true}, {103, true}, {104, false}, {200, false}};
    for (const auto& each : cases)
        EXPECT_EQ(HerdrSubscriptionConnection::make(io.context(), std::string(each.bytes, 'a'), 1.0) !=
                      nullptr,
                  each.made)
            << each.bytes;
}

TEST_F(HerdrSubscriptionConnectionTest, WritesOneCompactRequestLineAndStaysOpen) {
    auto connection = started();
    const auto lines = herdr.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], compactJSON(request()));
    EXPECT_EQ(received.lines[0].at("result").at("type"), "subscription_started");
    EXPECT_EQ(connection->state(), HerdrSubscriptionConnection::State::running);
    EXPECT_FALSE(connection->start(request(), received.onLine(), received.onClose())) << "used once";
}

TEST_F(HerdrSubscriptionConnectionTest, FramesLinesWholeSkipsBadOnesAndEndsWithTheResidualFrame) {
    auto connection = started();
    herdr.stream("{\"n\":1}\n{\"n\":2}\n");
    herdr.stream("{\"n\":3,\"split\":\"across many writes\"}\r\n", true);
    herdr.stream("\n \nnot json\n[1,2]\n5\n\"text\"\n{\"n\":4}\n");
    herdr.stream("{\"n\":5}");
    herdr.endSubscription();
    ASSERT_TRUE(received.waitUntil([](Received& r) { return !r.closes.empty(); }));
    std::vector<int> numbers;
    for (std::size_t index = 1; index < received.lines.size(); ++index)
        numbers.push_back(received.lines[index].at("n").get<int>());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(received.closes, std::vector<Reason>{Reason::endOfStream});
    EXPECT_EQ(connection->state(), HerdrSubscriptionConnection::State::closed);
}

TEST_F(HerdrSubscriptionConnectionTest, KeepsAnUnterminatedLineOfEightMebibytesAndClosesOnOneByteMore) {
    constexpr std::size_t limit = HerdrSubscriptionConnection::maximumFrameBytes;
    {
        auto connection = started();
        const std::string prefix = "{\"big\":\"";
        const std::string line = prefix + std::string(limit - prefix.size() - 2, 'x') + "\"}";
        ASSERT_EQ(line.size(), limit);
        herdr.stream(line);
        herdr.stream("\n");
        ASSERT_TRUE(received.waitUntil([](Received& r) { return r.lines.size() == 2 || !r.closes.empty(); }));
        ASSERT_EQ(received.lines.size(), 2u);
        EXPECT_EQ(received.lines[1].at("big").get_ref<const std::string&>().size(),
                  limit - prefix.size() - 2);
        EXPECT_TRUE(received.closes.empty());
        connection->stop();
        ASSERT_TRUE(received.waitUntil([](Received& r) { return !r.closes.empty(); }));
    }
    Received tooLarge;
    auto connection = HerdrSubscriptionConnection::make(io.context(), herdr.path(), 5.0);
    ASSERT_TRUE(connection->start(request(), tooLarge.onLine(), tooLarge.onClose()));
    // Once acknowledged, the server streams down this connection rather than the one before.
    ASSERT_TRUE(tooLarge.waitUntil([](Received& r) { return r.lines.size() == 1; }));
    herdr.stream(std::string(limit + 1, 'x'));
    ASSERT_TRUE(tooLarge.waitUntil([](Received& r) { return !r.closes.empty(); }));
    EXPECT_EQ(tooLarge.closes, std::vector<Reason>{Reason::frameTooLarge});
}

TEST_F(HerdrSubscriptionConnectionTest, StopReportsStoppedOnceAndNoLineArrivesAfterIt) {
    std::atomic<bool> stopReturned = false;
    std::atomic<int> linesAfterStop = 0;
    auto connection = HerdrSubscriptionConnection::make(io.context(), herdr.path(), 5.0);
    connection->stop(); // before start: nothing
    ASSERT_TRUE(connection->start(
        request(),
        [&](const JSONValue& line) {
            if (stopReturned)
                ++linesAfterStop;
            received.onLine()(line);
        },
        received.onClose()));
    ASSERT_TRUE(received.waitUntil([](Received& r) { return r.lines.size() == 1; }));
    std::string burst;
    for (int index = 0; index < 2000; ++index)
        burst += "{\"n\":" + std::to_string(index) + "}\n";
    herdr.stream(burst);
    connection->stop();
    stopReturned = true;
    connection->stop();
    ASSERT_TRUE(received.waitUntil([](Received& r) { return !r.closes.empty(); }));
    EXPECT_EQ(linesAfterStop, 0);
    EXPECT_EQ(received.closes, std::vector<Reason>{Reason::stopped});
    EXPECT_EQ(connection->state(), HerdrSubscriptionConnection::State::closed);
    EXPECT_FALSE(connection->start(request(), received.onLine(), received.onClose()));
}

TEST_F(HerdrSubscriptionConnectionTest, NothingListeningFailsTheStartAtOnceWithoutACloseReport) {
    testing::TemporaryDirectory folder("herdr-none");
    // A socket file nobody listens on refuses; a missing one is not there at all.
    const std::string refused = (folder.path() / "r.sock").string();
    const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, refused.c_str(), refused.size() + 1);
    ASSERT_EQ(::bind(bound, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {(folder.path() / "missing.sock").string(), refused}) {
        auto connection = HerdrSubscriptionConnection::make(io.context(), path, 30.0);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(connection->start(request(), received.onLine(), received.onClose())) << path;
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "no wait for the handshake time-out";
        EXPECT_EQ(connection->state(), HerdrSubscriptionConnection::State::idle);
        connection->stop();
    }
    ::close(bound);
    // Anything the I/O thread still had would run before this.
    std::promise<void> drained;
    asio::post(io.context(), [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_TRUE(received.closes.empty());
}

} // namespace
} // namespace vidav
