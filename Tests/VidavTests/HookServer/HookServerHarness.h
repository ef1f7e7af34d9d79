// Drives the hook server in tests: a double of the application side, raw socket clients and the real bridge.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/HookServer/HookServerHost.h"
#include "Vidav/Shell/AppStateHookServerHost.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vidav::testing {

/// The real hook server in front of a real AppState, quiet, on the state's queue and clock: what the
/// application runs, for tests that feed it with the real bridge. `start()` before the first bridge runs.
struct AppStateHookServer {
    AppStateHookServer(AppState& state, MainQueue& queue, const VidavClock& clock, SettingsBackend& settings)
        : serverHost(state), server(serverHost, queue, io, clock, settings,
                                    HookServer::Options{.log = [](Logger::Level, std::string_view) {}}) {}

    AppStateHookServerHost serverHost;
    IoThread io;
    HookServer server;
};

/// The application side as the server sees it, recording every call. Asks are held until the test answers.
class RecordingAppState final : public HookServerHost {
public:
    struct HeldAsk {
        enum class Door { permission, question, askUserQuestion };
        Door door;
        HookEvent event;
        std::string promptId;
        ReplyChannel continuation;
    };
    struct Disconnect {
        std::string sessionId;
        std::string promptId;
        bool operator==(const Disconnect&) const = default;
    };

    void handleEvent(const HookEvent& event) override { events.push_back(event); }
    void handlePermissionRequest(const HookEvent& event, const std::string& promptId,
                                 ReplyChannel continuation) override {
        held.push_back({HeldAsk::Door::permission, event, promptId, std::move(continuation)});
    }
    void handleQuestion(const HookEvent& event, const std::string& promptId,
                        ReplyChannel continuation) override {
        held.push_back({HeldAsk::Door::question, event, promptId, std::move(continuation)});
    }
    void handleAskUserQuestion(const HookEvent& event, const std::string& promptId,
                               ReplyChannel continuation) override {
        held.push_back({HeldAsk::Door::askUserQuestion, event, promptId, std::move(continuation)});
    }
    void handlePeerDisconnect(const std::string& sessionId, const std::string& promptId) override {
        disconnects.push_back({sessionId, promptId});
    }
    std::string peerDisconnectSessionId(const HookEvent& event) override {
        return event.sessionId.value_or("default");
    }
    void recordHookEvent(DiagnosticHookEvent record) override {
        appendRecentHookEvent(recentHookEvents, std::move(record));
    }
    std::set<std::string> sessionIds() const override { return cards; }
    std::optional<std::string> pluginSessionId(const std::optional<std::string>& source,
                                               std::int64_t ppid) override {
        const auto found = pluginCards.find({source.value_or(""), ppid});
        if (found == pluginCards.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<std::string> findSessionId(std::string_view providerSessionId) const override {
        if (cards.contains(std::string(providerSessionId)))
            return std::string(providerSessionId);
        return std::nullopt;
    }
    std::optional<CodexSubagentMetadata>
    codexSubagentMetadata(const std::string& transcriptPath) const override {
        const auto found = rollouts.find(transcriptPath);
        if (found == rollouts.end())
            return std::nullopt;
        return found->second;
    }
    std::vector<RemoteHostFilter> remoteHosts() const override { return hosts; }

    std::vector<HookEvent> events;
    std::vector<HeldAsk> held;
    std::vector<Disconnect> disconnects;
    std::deque<DiagnosticHookEvent> recentHookEvents;
    std::set<std::string> cards;
    /// (source as sent, process id) to the card a plug-in payload lands on.
    std::map<std::pair<std::string, std::int64_t>, std::string> pluginCards;
    std::map<std::string, CodexSubagentMetadata> rollouts;
    std::vector<RemoteHostFilter> hosts;
};

/// Runs the main queue's due work until `done` holds or `limit` passes (then false). Real sockets answer on
/// the I/O thread, so this waits for them; it never waits on a timer of the code under test.
bool pumpUntil(ManualMainQueue& queue, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds{60'000});

/// A raw client of the hook socket.
class RawClient {
public:
    explicit RawClient(const std::string& path);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void write(std::string_view bytes);
    void halfClose();
    void close();
    /// Whether the server has answered or closed, without waiting.
    bool readable() const;
    /// Everything until the server closes; absent when it has not closed within `limit`.
    std::optional<std::string> readToEnd(std::chrono::milliseconds limit = std::chrono::milliseconds{60'000});

private:
    int fd_ = -1;
};

/// The real vidav-bridge, running in the background.
class BridgeChild {
public:
    /// `environment` ("NAME=value" each) is added to the test's own, from which the test's terminal and
    /// multiplexer variables are left out.
    BridgeChild(std::vector<std::string> arguments, std::string input,
                std::vector<std::string> environment = {});
    ~BridgeChild();
    BridgeChild(const BridgeChild&) = delete;
    BridgeChild& operator=(const BridgeChild&) = delete;

    /// Whether it has exited (reaped), collecting its output so far.
    bool exited();
    void kill();
    const std::string& standardOutput() const { return output_; }
    int exitStatus() const { return status_; }
    pid_t pid() const { return pid_; }

private:
    void drain();

    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::string output_;
    int status_ = -1;
    bool exited_ = false;
};

/// An HTTP receiver on 127.0.0.1 (or the IPv4 address `ipv4`, in network order) that records each request
/// and answers 200, or, when hung, accepts and then neither reads nor answers.
class LoopbackReceiver {
public:
    explicit LoopbackReceiver(bool hung = false, std::uint32_t ipv4 = 0);
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    int port() const { return port_; }
    /// Whole requests (head and body) received so far.
    std::vector<std::string> requests() const;
    /// Connections accepted so far.
    std::size_t accepted() const;

private:
    void serve();

    bool hung_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::size_t accepted_ = 0;
    std::thread thread_;
};

/// The descriptors this process has open.
std::size_t openDescriptorCount();

/// An IPv4 address of this machine off the loopback, in network order; none when it has no other.
std::optional<std::uint32_t> addressOffLoopback();

} // namespace vidav::testing
