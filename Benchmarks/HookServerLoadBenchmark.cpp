// The hook server under load from many real bridges: held asks waiting while plain events stream in.
#include "BenchmarkPaths.h"
#include "BenchmarkProbes.h"
#include "BridgeProcess.h"

#include "Vidav/HookServer/HookServer.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Status/StatusReplies.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace vidav::benchmarks {
namespace {

using Clock = std::chrono::steady_clock;

/// Holds every ask, counts every event.
class LoadHost final : public HookServerHost {
public:
    void handleEvent(const HookEvent&) override { ++events; }
    void handlePermissionRequest(const HookEvent&, const std::string&, ReplyChannel continuation) override {
        held.push_back(std::move(continuation));
    }
    void handleQuestion(const HookEvent&, const std::string&, ReplyChannel continuation) override {
        held.push_back(std::move(continuation));
    }
    void handleAskUserQuestion(const HookEvent&, const std::string&, ReplyChannel continuation) override {
        held.push_back(std::move(continuation));
    }
    void handlePeerDisconnect(const std::string&, const std::string&) override { ++disconnects; }
    std::string peerDisconnectSessionId(const HookEvent& event) override {
        return event.sessionId.value_or("");
    }
    void recordHookEvent(DiagnosticHookEvent record) override {
        appendRecentHookEvent(recent, std::move(record));
    }
    std::set<std::string> sessionIds() const override { return {}; }
    std::optional<std::string> pluginSessionId(const std::optional<std::string>&, std::int64_t) override {
        return std::nullopt;
    }
    std::optional<std::string> findSessionId(std::string_view) const override { return std::nullopt; }
    std::optional<CodexSubagentMetadata> codexSubagentMetadata(const std::string&) const override {
        return std::nullopt;
    }
    std::vector<RemoteHostFilter> remoteHosts() const override { return {}; }

    std::size_t events = 0;
    std::size_t disconnects = 0;
    std::vector<ReplyChannel> held;
    std::deque<DiagnosticHookEvent> recent;
};

struct WaitingBridge {
    pid_t pid = 0;
    int output = -1;
};

WaitingBridge startWaitingBridge(const std::string& input, const std::vector<char*>& environment) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> texts{vidav::benchmarks::paths::bridge, "--source", "claude"};
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    WaitingBridge bridge;
    if (::posix_spawn(&bridge.pid, vidav::benchmarks::paths::bridge, &actions, nullptr, argv.data(),
                      environment.data()) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    bridge.output = out[0];
    return bridge;
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

/// Runs the main queue until `done` or the limit; false on the limit.
template <typename Done>
bool pump(ManualMainQueue& queue, Done done, std::chrono::seconds limit = std::chrono::seconds{120}) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        if (queue.runPending() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds{200});
    }
    return true;
}

/// Arguments: plain events, held asks, and whether the plain events come from real bridges (1) or from raw
/// clients in this process (0). The held asks always come from real bridges.
void BM_HookServerHeldAsksAndPlainEvents(benchmark::State& state) {
    const std::size_t plainEvents = static_cast<std::size_t>(state.range(0));
    const std::size_t heldAsks = static_cast<std::size_t>(state.range(1));
    const bool plainFromBridges = state.range(2) != 0;
    const std::size_t workers = 16;
    InMemorySettingsBackend settings;
    char folder[] = "/tmp/vidav-load.XXXXXX";
    const std::string directory = ::mkdtemp(folder);
    const std::string socketPath = directory + "/hook.sock";
    ::setenv("VIDAV_SOCKET_PATH", socketPath.c_str(), 1);
    EnvironmentWithSocket environment(socketPath);

    for (auto _ : state) {
        ManualMainQueue queue;
        IoThread io;
        LoadHost host;
        HookServer::Options options;
        options.maxOpenConnections = 4096;
        HookServer server(host, queue, io, VidavClock::system(), settings, options);
        server.start();
        const std::size_t descriptorsBefore = openDescriptors();

        std::vector<WaitingBridge> waiting;
        for (std::size_t i = 0; i < heldAsks; ++i)
            waiting.push_back(startWaitingBridge(
                R"({"hook_event_name":"PermissionRequest","tool_name":"Write","session_id":"held-)" +
                    std::to_string(i) + R"(","tool_input":{"file_path":"/tmp/x"}})",
                environment.block()));

        const auto plainStarted = Clock::now();
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> senders;
        for (std::size_t w = 0; w < workers; ++w) {
            senders.emplace_back([&] {
                for (std::size_t i = next++; i < plainEvents; i = next++) {
                    const std::string payload =
                        R"({"hook_event_name":"Stop","session_id":"plain-)" + std::to_string(i) + R"("})";
                    if (plainFromBridges)
                        runOnce(vidav::benchmarks::paths::bridge, {"--source", "claude"}, payload,
                                environment.block());
                    else
                        vidav::benchmarks::sendHookRequest(socketPath, payload);
                }
            });
        }
        const bool allArrived =
            pump(queue, [&] { return host.events == plainEvents && host.held.size() == heldAsks; });
        const double plainSeconds = std::chrono::duration<double>(Clock::now() - plainStarted).count();
        for (auto& sender : senders)
            sender.join();

        for (const ReplyChannel& ask : host.held)
            ask.resume(std::string(StatusReplies::allow));
        std::size_t allowed = 0;
        for (const WaitingBridge& bridge : waiting) {
            std::string output;
            char chunk[512];
            while (true) {
                queue.runPending();
                pollfd readable{bridge.output, POLLIN, 10};
                if (::poll(&readable, 1, 10) != 1)
                    continue;
                const ssize_t count = ::read(bridge.output, chunk, sizeof chunk);
                if (count <= 0)
                    break;
                output.append(chunk, static_cast<std::size_t>(count));
            }
            ::close(bridge.output);
            ::waitpid(bridge.pid, nullptr, 0);
            if (output.find(R"("behavior":"allow")") != std::string::npos)
                ++allowed;
        }
        pump(
            queue, [&] { return server.openConnectionCount() == 0 && server.heldConnectionCount() == 0; },
            std::chrono::seconds{30});

        state.counters["plain_events"] = static_cast<double>(host.events);
        state.counters["plain_events_per_s"] = static_cast<double>(plainEvents) / plainSeconds;
        state.counters["held_asks"] = static_cast<double>(host.held.size());
        state.counters["allowed"] = static_cast<double>(allowed);
        state.counters["lost"] = static_cast<double>(plainEvents + heldAsks - host.events - allowed);
        state.counters["disconnects"] = static_cast<double>(host.disconnects);
        state.counters["fd_growth"] =
            static_cast<double>(openDescriptors()) - static_cast<double>(descriptorsBefore);
        if (!allArrived)
            state.SkipWithError("not every request arrived within two minutes");
        server.stop();
        queue.advance(std::chrono::seconds{2});
    }
    ::rmdir(directory.c_str());
}

/// The round trip of one small event in milliseconds, sent once `ready` holds, with the main queue run here.
double smallEventRoundTripMs(const std::string& path, ManualMainQueue& queue) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const auto sent = Clock::now();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    constexpr std::string_view payload = R"({"hook_event_name":"Stop","session_id":"small","cwd":"/work/p"})";
    (void)!::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char reply[64];
    while (true) {
        queue.runPending();
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 0) == 1 && ::read(fd, reply, sizeof reply) <= 0)
            break;
    }
    ::close(fd);
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

/// How long a small event of one agent waits while another agent's 10 MiB PostToolUse (a Read of a large
/// file) is being taken in, against the same small event alone.
void BM_HookServerSmallEventBesideTenMebibytes(benchmark::State& state) {
    InMemorySettingsBackend settings;
    char folder[] = "/tmp/vidav-large.XXXXXX";
    const std::string directory = ::mkdtemp(folder);
    const std::string socketPath = directory + "/hook.sock";
    ::setenv("VIDAV_SOCKET_PATH", socketPath.c_str(), 1);
    const std::string head =
        R"({"hook_event_name":"PostToolUse","session_id":"big","tool_name":"Read","tool_input":{"file_path":"/work/p/big.log"},"tool_response":{"file":{"content":")";
    const std::string tail = R"("}}})";
    const std::string large =
        head + std::string(HookServer::largestRequestBytes - head.size() - tail.size(), 'x') + tail;
    double alone = 0;
    double beside = 0;
    for (auto _ : state) {
        ManualMainQueue queue;
        IoThread io;
        LoadHost host;
        HookServer server(host, queue, io, VidavClock::system(), settings);
        server.start();
        alone = smallEventRoundTripMs(socketPath, queue);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            std::abort();
        std::thread writer([&] {
            (void)!::send(fd, large.data(), large.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
        });
        writer.join();
        // The large request is whole on the server's side: the small one comes while it is being parsed.
        beside = smallEventRoundTripMs(socketPath, queue);
        pump(queue, [&] { return host.events == 3; });
        ::close(fd);
    }
    state.counters["alone_ms"] = alone;
    state.counters["beside_10MiB_ms"] = beside;
    state.counters["delay_ms"] = beside - alone;
    ::rmdir(directory.c_str());
}

/// Resident memory of the whole server's process before, with and after `connections` idle clients (each
/// connected, nothing sent), beside what the same number of 64 KiB read buffers cost in the same process: the
/// figure a connection holding a read's worth of memory while it waits would add.
void BM_HookServerIdleConnectionsMemory(benchmark::State& state) {
    const auto connections = static_cast<std::size_t>(state.range(0));
    InMemorySettingsBackend settings;
    char folder[] = "/tmp/vidav-idle.XXXXXX";
    const std::string directory = ::mkdtemp(folder);
    const std::string socketPath = directory + "/hook.sock";
    ::setenv("VIDAV_SOCKET_PATH", socketPath.c_str(), 1);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 2 * connections + 64) {
        state.SkipWithError("the descriptor limit is below two per connection");
        return;
    }
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    double rest = 0;
    double held = 0;
    double after = 0;
    double yardstick = 0;
    for (auto _ : state) {
        ManualMainQueue queue;
        IoThread io;
        LoadHost host;
        HookServer::Options options;
        options.maxOpenConnections = connections + 16;
        HookServer server(host, queue, io, VidavClock::system(), settings, options);
        server.start();
        // One request first, so that whatever a first read allocates is part of the rest figure.
        smallEventRoundTripMs(socketPath, queue);
        rest = footprintOf(::getpid()).rssMiB;
        std::vector<int> clients;
        for (std::size_t index = 0; index < connections; ++index) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, socketPath.c_str());
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                std::abort();
            clients.push_back(fd);
        }
        const auto deadline = Clock::now() + std::chrono::seconds{30};
        while (server.openConnectionCount() < connections + 0 && Clock::now() < deadline)
            std::this_thread::yield();
        held = footprintOf(::getpid()).rssMiB;
        for (const int fd : clients)
            ::close(fd);
        while (server.openConnectionCount() > 0 && Clock::now() < deadline) {
            queue.runPending();
            std::this_thread::yield();
        }
        queue.runPending();
        after = footprintOf(::getpid()).rssMiB;
        // The yardstick: a read's worth of memory per connection, touched as a zeroed buffer is.
        {
            const double before = footprintOf(::getpid()).rssMiB;
            std::vector<std::unique_ptr<std::array<char, HookServer::readChunkBytes>>> buffers;
            for (std::size_t index = 0; index < connections; ++index)
                buffers.push_back(std::make_unique<std::array<char, HookServer::readChunkBytes>>());
            yardstick = footprintOf(::getpid()).rssMiB - before;
        }
    }
    state.counters["rest_MiB"] = rest;
    state.counters["idle_MiB"] = held;
    state.counters["after_MiB"] = after;
    state.counters["per_connection_KiB"] = (held - rest) * 1024.0 / static_cast<double>(connections);
    state.counters["yardstick_KiB"] = yardstick * 1024.0 / static_cast<double>(connections);
    state.counters["ratio"] = yardstick > 0 ? (held - rest) / yardstick : 0;
    std::printf(
        "hook server, %zu idle connections: %.1f MiB at rest, %.1f MiB held, %.1f MiB after; %.2f KiB "
        "per connection beside %.2f KiB for a read buffer each (%.3fx)\n",
        connections, rest, held, after, (held - rest) * 1024.0 / static_cast<double>(connections),
        yardstick * 1024.0 / static_cast<double>(connections),
        yardstick > 0 ? (held - rest) / yardstick : 0.0);
    ::unlink(socketPath.c_str());
    ::rmdir(directory.c_str());
}

BENCHMARK(BM_HookServerIdleConnectionsMemory)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_HookServerSmallEventBesideTenMebibytes)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_HookServerHeldAsksAndPlainEvents)
    ->Args({2000, 500, 1})
    ->Args({20000, 500, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vidav::benchmarks
