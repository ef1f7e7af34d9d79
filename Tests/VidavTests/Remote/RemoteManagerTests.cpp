#include "TestSupport.h"

#include "Vidav/Remote/RemoteManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

struct FakeForward final : RemoteForward {
    struct Log {
        std::vector<std::string> calls;
        std::vector<FakeForward*> live;
    };
    explicit FakeForward(std::shared_ptr<Log> log) : log(std::move(log)) { this->log->live.push_back(this); }
    ~FakeForward() override { std::erase(log->live, this); }

    void connect(const RemoteHost& host, const std::string& local, const std::string& remote) override {
        log->calls.push_back("connect " + host.id + " " + local + " " + remote);
        report(ForwardStatus::connecting());
    }
    void disconnect() override {
        log->calls.push_back("disconnect");
        report(ForwardStatus::disconnected());
    }
    void setOnStatusChange(StatusHandler next) override { handler = std::move(next); }
    void report(const ForwardStatus& next) {
        if (status == next)
            return;
        status = next;
        if (handler)
            handler(status);
    }

    std::shared_ptr<Log> log;
    StatusHandler handler;
    ForwardStatus status;
};

struct FakeInstaller final : RemoteInstallService {
    void prepareRemoteSocketPath(const RemoteHost&,
                                 std::function<void(std::expected<std::string, std::string>)> done) override {
        queue.post([done, path = socketPath] { done(path); });
    }
    void installAll(const RemoteHost& host, const std::string& path,
                    std::function<void(RemoteInstallResult)> done) override {
        installs.push_back(host.id + " " + path);
        pending.push_back(std::move(done));
    }
    MainQueue& queue;
    std::expected<std::string, std::string> socketPath = "/tmp/vidav-1000.sock";
    std::vector<std::string> installs;
    std::vector<std::function<void(RemoteInstallResult)>> pending;
    explicit FakeInstaller(MainQueue& queue) : queue(queue) {}
};

RemoteHost makeHost(std::string id, bool autoConnect = true) {
    return RemoteHost{std::move(id), "Box", "box.example", "dev", std::nullopt, "", autoConnect, "", ""};
}

class RemoteManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<RemoteManager> makeManager() {
        auto made = std::make_unique<RemoteManager>(RemoteManager::Collaborators{
            queue, settings, [log = log] { return std::make_unique<FakeForward>(log); }, installer,
            RemoteHostSockets{[this](const RemoteHost& host) -> std::expected<std::string, std::string> {
                                  sockets.push_back("open " + host.id + " " + host.name);
                                  if (socketFailure)
                                      return std::unexpected(*socketFailure);
                                  return std::string("/run/local.sock");
                              },
                              [this](const std::string& id) { sockets.push_back("close " + id); }},
            std::nullopt});
        made->onDisconnect = [this](const std::string& id) { removedCards.push_back(id); };
        return made;
    }

    /// Adds `host`, connects it and brings its forward up.
    FakeForward& connected(const RemoteHost& host) {
        EXPECT_TRUE(manager->addHost(host));
        manager->connect(host.id);
        queue.runPending();
        forward().report(ForwardStatus::connected());
        queue.runPending();
        return forward();
    }
    FakeForward& forward() { return *log->live.back(); }
    void fail(const std::string& text) {
        forward().report(ForwardStatus::failed(text));
        queue.runPending();
    }

    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    std::shared_ptr<FakeForward::Log> log = std::make_shared<FakeForward::Log>();
    FakeInstaller installer{queue};
    std::vector<std::string> removedCards;
    /// The host sockets opened and closed, in order.
    std::vector<std::string> sockets;
    std::optional<std::string> socketFailure;
    std::unique_ptr<RemoteManager> manager = makeManager();
};

TEST_F(RemoteManagerTest, ConnectLooksUpTheSocketPathStartsTheForwardAndInstallsOnceConnected) {
    RemoteHost host = makeHost("h1");
    host.port = 2222;
    ASSERT_TRUE(manager->addHost(host));
    manager->connect("h1");
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::connecting());
    EXPECT_EQ(manager->lastMessage("h1"), "dev@box.example:2222");
    queue.runPending();
    EXPECT_EQ(log->calls, std::vector<std::string>{"connect h1 /run/local.sock /tmp/vidav-1000.sock"});

    forward().report(ForwardStatus::connected());
    queue.runPending();
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::connected());
    EXPECT_EQ(installer.installs, std::vector<std::string>{"h1 /tmp/vidav-1000.sock"});
    EXPECT_TRUE(manager->installRunning("h1"));
    installer.pending.back()(RemoteInstallResult{true, "Claude ok"});
    EXPECT_FALSE(manager->installRunning("h1"));
    EXPECT_EQ(manager->lastMessage("h1"), "Claude ok");
}

TEST_F(RemoteManagerTest, EachForwardEndsOnTheHostsOwnSocketWhichClosesWithTheHost) {
    FakeForward& first = connected(makeHost("h1"));
    connected(makeHost("h2"));
    EXPECT_EQ(sockets, (std::vector<std::string>{"open h1 Box", "open h2 Box"}));

    // A renamed host keeps its socket, which stamps the new name; a reconnect opens it again.
    RemoteHost renamed = makeHost("h1");
    renamed.name = "Big box";
    ASSERT_TRUE(manager->updateHost(renamed));
    EXPECT_EQ(sockets.back(), "open h1 Big box");
    first.report(ForwardStatus::failed("ssh exited (255)"));
    queue.runPending();
    sockets.clear();
    queue.advance(5s);
    queue.runPending();
    EXPECT_EQ(sockets, std::vector<std::string>{"open h1 Big box"});

    sockets.clear();
    manager->disconnect("h1");
    manager->removeHost("h2");
    EXPECT_EQ(sockets, (std::vector<std::string>{"close h1", "close h2"}));
}

TEST_F(RemoteManagerTest, AHostWhoseSocketCannotBeOpenedFailsWithoutAForward) {
    socketFailure = "The hook server cannot open a socket for this host";
    ASSERT_TRUE(manager->addHost(makeHost("h1")));
    manager->connect("h1");
    queue.runPending();
    EXPECT_TRUE(log->calls.empty());
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::failed(*socketFailure));
    EXPECT_EQ(removedCards, std::vector<std::string>{"h1"});

    manager->setHostSockets({});
    manager->connect("h1");
    queue.runPending();
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::failed("The hook server is not listening"));
}

TEST_F(RemoteManagerTest, FailuresWaitByTheBackOffTableAndGiveUpAfterTenAttempts) {
    connected(makeHost("h1"));
    std::vector<std::string> messages;
    std::vector<int> waits;
    for (int failure = 1; failure <= 11; ++failure) {
        fail("ssh exited (255)");
        messages.push_back(*manager->lastMessage("h1"));
        if (failure == 11)
            break;
        const std::size_t connectsBefore = log->calls.size();
        int waited = 0;
        while (log->calls.size() == connectsBefore && waited < 400) {
            queue.advance(1s);
            ++waited;
        }
        waits.push_back(waited);
    }
    EXPECT_EQ(waits, (std::vector<int>{5, 15, 45, 120, 300, 300, 300, 300, 300, 300}));
    EXPECT_EQ(messages[2], "Reconnecting in 45s (attempt 3/10)");
    EXPECT_EQ(messages[10], "Gave up after 10 reconnect attempts");
    EXPECT_EQ(queue.pendingCount(), 0u) << "nothing more is scheduled";
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::failed("ssh exited (255)"));
    EXPECT_EQ(std::count(removedCards.begin(), removedCards.end(), "h1"), 11);
}

TEST_F(RemoteManagerTest, ASuccessfulInstallClearsTheCountAndAHostWithoutAutoConnectIsNeverRetried) {
    connected(makeHost("h1"));
    fail("a");
    fail("b");
    EXPECT_EQ(manager->lastMessage("h1"), "Reconnecting in 15s (attempt 2/10)")
        << "two failures in a row count twice";
    forward().report(ForwardStatus::connected());
    queue.runPending();
    EXPECT_EQ(queue.pendingCount(), 0u) << "the connection cancels the pending reconnect";
    installer.pending.back()(RemoteInstallResult{true, "Claude ok"});
    fail("c");
    EXPECT_EQ(manager->lastMessage("h1"), "Reconnecting in 5s (attempt 1/10)");

    connected(makeHost("manual", false));
    fail("Permission denied");
    EXPECT_EQ(manager->lastMessage("manual"), "Permission denied");
    EXPECT_EQ(manager->connectionStatus("manual"), ForwardStatus::failed("Permission denied"));
}

TEST_F(RemoteManagerTest, AnInstallThatFailsAfterConnectingIsAFailedAttemptThatIsRetried) {
    connected(makeHost("h1"));
    installer.pending.back()(RemoteInstallResult{false, "Install failed: boom"});
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::failed("Install failed: boom"));
    EXPECT_EQ(manager->lastMessage("h1"), "Reconnecting in 5s (attempt 1/10)");

    // The retry reconnects and installs again; connecting alone does not reset the count.
    queue.advance(5s);
    EXPECT_EQ(log->calls.back(), "connect h1 /run/local.sock /tmp/vidav-1000.sock");
    forward().report(ForwardStatus::connected());
    queue.runPending();
    ASSERT_EQ(installer.installs.size(), 2u);
    installer.pending.back()(RemoteInstallResult{false, "Install failed: boom"});
    EXPECT_EQ(manager->lastMessage("h1"), "Reconnecting in 15s (attempt 2/10)");

    // An install result that arrives after the user disconnected schedules nothing.
    queue.advance(15s);
    forward().report(ForwardStatus::connected());
    queue.runPending();
    manager->disconnect("h1");
    installer.pending.back()(RemoteInstallResult{false, "Install failed: late"});
    queue.runPending();
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::disconnected());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(RemoteManagerTest, AHostWithoutARemoteUserIdFailsWithTheReasonAndStartsNoForward) {
    installer.socketPath = std::unexpected("No remote user id, nothing installed: timed out");
    ASSERT_TRUE(manager->addHost(makeHost("h1")));
    manager->connect("h1");
    queue.runPending();
    EXPECT_EQ(manager->connectionStatus("h1"),
              ForwardStatus::failed("No remote user id, nothing installed: timed out"));
    EXPECT_TRUE(log->calls.empty()) << "no forward to a guessed socket name";
    EXPECT_TRUE(installer.installs.empty());
    EXPECT_EQ(manager->lastMessage("h1"), "Reconnecting in 5s (attempt 1/10)");
}

TEST_F(RemoteManagerTest, UpdatesReconnectOnlyAConnectedHostWhoseConnectionChanged) {
    connected(makeHost("h1"));
    RemoteHost renamed = makeHost("h1");
    renamed.name = "Other";
    renamed.cwdFilter = "/src";
    renamed.autoConnect = false;
    EXPECT_TRUE(manager->updateHost(renamed));
    EXPECT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(manager->hosts().front().name, "Other");

    RemoteHost moved = renamed;
    moved.port = 2200;
    EXPECT_TRUE(manager->updateHost(moved));
    queue.runPending();
    EXPECT_EQ(log->calls.back(), "connect h1 /run/local.sock /tmp/vidav-1000.sock");

    ASSERT_TRUE(manager->addHost(makeHost("idle")));
    RemoteHost idleMoved = makeHost("idle");
    idleMoved.port = 2200;
    const std::size_t before = log->calls.size();
    EXPECT_TRUE(manager->updateHost(idleMoved));
    queue.runPending();
    EXPECT_EQ(log->calls.size(), before) << "an update never connects a host that was not connected";
}

TEST_F(RemoteManagerTest, ARemovedObserverHearsNothingMoreEvenWhenRemovedByAnotherDuringTheSameChange) {
    int first = 0;
    int second = 0;
    RemoteManager::ObserverID secondID = 0;
    const auto firstID = manager->addObserver([&] {
        ++first;
        manager->removeObserver(secondID);
    });
    secondID = manager->addObserver([&] { ++second; });
    ASSERT_TRUE(manager->addHost(makeHost("h1")));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "removed before its turn in the same change";
    manager->removeObserver(firstID);
    manager->removeHost("h1");
    EXPECT_EQ(first, 1);
}

TEST_F(RemoteManagerTest, HostsOrUsersThatReadAsSSHOptionsAreRefused) {
    RemoteHost proxy = makeHost("h1");
    proxy.host = " -oProxyCommand=touch /tmp/x";
    EXPECT_FALSE(manager->addHost(proxy));
    ASSERT_TRUE(manager->addHost(makeHost("h1")));
    RemoteHost user = makeHost("h1");
    user.user = "-oProxyCommand=x";
    EXPECT_FALSE(manager->updateHost(user));
    EXPECT_EQ(manager->hosts(), std::vector<RemoteHost>{makeHost("h1")});
}

TEST_F(RemoteManagerTest,
       RemovingAConnectedHostStopsItsForwardRemovesItsCardsAndAPendingReconnectDoesNothing) {
    connected(makeHost("h1"));
    fail("gone");
    removedCards.clear();
    manager->removeHost("h1");
    EXPECT_TRUE(log->live.empty()) << "the forwarder is dropped";
    EXPECT_EQ(removedCards.front(), "h1");
    EXPECT_EQ(manager->connectionStatus("h1"), ForwardStatus::disconnected());
    EXPECT_FALSE(manager->lastMessage("h1"));
    queue.advance(10min);
    EXPECT_TRUE(log->live.empty());
    EXPECT_TRUE(manager->hosts().empty());

    // A host that was never connected still reports its disconnect.
    removedCards.clear();
    manager->disconnect("never");
    EXPECT_EQ(removedCards, std::vector<std::string>{"never"});
}

TEST_F(RemoteManagerTest, InvalidHostFailsWithoutForwardOrRetryAndStartupConnectsOnlyAutoConnectHosts) {
    RemoteHost blank = makeHost("blank");
    blank.host = " ";
    blank.user = "";
    ASSERT_TRUE(manager->addHost(blank));
    ASSERT_TRUE(manager->addHost(makeHost("auto")));
    ASSERT_TRUE(manager->addHost(makeHost("manual", false)));
    manager->startup();
    queue.runPending();
    EXPECT_EQ(manager->connectionStatus("blank"), ForwardStatus::failed("invalid host"));
    EXPECT_EQ(manager->lastMessage("blank"), "invalid host");
    EXPECT_EQ(log->calls, std::vector<std::string>{"connect auto /run/local.sock /tmp/vidav-1000.sock"});
    EXPECT_EQ(manager->connectionStatus("manual"), ForwardStatus::disconnected());

    manager->shutdown();
    EXPECT_TRUE(log->live.empty());
}

TEST_F(RemoteManagerTest, TheStoredListKeepsABadElementAsItWasAndReadsMissingOptionalKeysAsEmpty) {
    const std::string stored =
        R"([{"id":"a","name":"A","host":"h","user":"","identityFile":"","autoConnect":true},)"
        R"({"id":"b","name":"B","host":"h","user":"u","autoConnect":false,"odd":[1,2]}])";
    settings.setValue("remoteHosts", JSONValue(stored));
    manager = makeManager();
    ASSERT_EQ(manager->hosts().size(), 1u);
    const RemoteHost a = manager->hosts().front();
    EXPECT_EQ(a.authSocket, "");
    EXPECT_EQ(a.cwdFilter, "");
    EXPECT_FALSE(a.port);

    ASSERT_TRUE(manager->addHost(makeHost("c")));
    const auto saved = parseJSON(*settings.string("remoteHosts"));
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)[1], (*parseJSON(stored))[1]) << "the unreadable element is saved back unchanged";
    EXPECT_FALSE((*saved)[0].contains("port"));
    EXPECT_EQ(RemoteHost::fromJSON((*saved)[2]).value(), makeHost("c"));
}

TEST(RemoteHostTarget, TrimsUserAndHostAndKeepsTheAtSignForABlankHost) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {" dev ", " box ", "dev@box"}, {" \t", "box\n", "box"}, {"dev", "  ", "dev@"}, {" ", " ", ""}};
    for (const auto& [user, host, target] : cases) {
        RemoteHost record = makeHost("x");
        record.user = user;
        record.host = host;
        EXPECT_EQ(record.sshTarget(), target);
    }
}

} // namespace
} // namespace vidav::testing
