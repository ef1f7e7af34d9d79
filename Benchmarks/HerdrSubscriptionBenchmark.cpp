// herdr's event subscription as the witness reads it: bursts of status lines through a real connection
// (framed on the I/O thread's strand, parsed and handed over), and one 8 MiB line arriving one byte per
// write, which must stay linear because a long line is searched for its end only once. Each compares with a
// bare reader of the same bytes on the same kind of socket, and prints the ratio as "vsRawRead".
#include "ZovirOrez/Herdr/HerdrSubscriptionConnection.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav::benchmarks {
namespace {

using Clock = std::chrono::steady_clock;

void sendAll(int fd, std::string_view bytes, std::size_t piece) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), std::min(piece, bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

/// A listening socket in a fresh folder; the connection's peer once accepted.
struct Listener {
    std::string folder;
    std::string path;
    int listening = -1;

    Listener() {
        char name[] = "/tmp/vidav-herdr-bench-XXXXXX";
        folder = ::mkdtemp(name);
        path = folder + "/h.sock";
        listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listening, 4);
    }
    ~Listener() {
        ::close(listening);
        std::filesystem::remove_all(folder);
    }
    /// The server's end of a connection already made, its request line read.
    int accept() const {
        const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        char byte = 0;
        while (::recv(peer, &byte, 1, 0) == 1 && byte != '\n') {
        }
        return peer;
    }
};

/// Counts what a connection delivers and lets the writer wait for it.
struct Delivered {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t lines = 0;

    void add() {
        const std::lock_guard guard(lock);
        ++lines;
        changed.notify_all();
    }
    void waitFor(std::size_t wanted) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return lines >= wanted; });
    }
};

/// Writes `bytes` in pieces of `piece` to a bare reader that only counts line feeds; seconds taken.
double rawReadSeconds(const std::string& bytes, std::size_t piece) {
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    const auto began = Clock::now();
    std::thread reader([&] {
        char buffer[HerdrSubscriptionConnection::readChunkBytes];
        std::size_t seen = 0;
        while (seen < bytes.size()) {
            const ssize_t count = ::recv(pair[1], buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            benchmark::DoNotOptimize(std::memchr(buffer, '\n', static_cast<std::size_t>(count)));
            seen += static_cast<std::size_t>(count);
        }
    });
    sendAll(pair[0], bytes, piece);
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    ::close(pair[0]);
    ::close(pair[1]);
    return seconds;
}

/// Sends `bytes` in pieces through a live connection and waits for `lines` deliveries, per iteration.
void runThroughConnection(benchmark::State& run, const std::string& bytes, std::size_t piece,
                          std::size_t lines) {
    IoThread io;
    Listener listener;
    Delivered delivered;
    auto connection = HerdrSubscriptionConnection::make(io.context(), listener.path, 2.0);
    const JSONValue request = JSONValue::parse(R"({"method":"events.subscribe","params":{}})");
    if (!connection->start(
            request, [&](const JSONValue&) { delivered.add(); },
            [](HerdrSubscriptionConnection::CloseReason) {})) {
        run.SkipWithError("no connection");
        return;
    }
    const int peer = listener.accept();
    double total = 0;
    double yardstick = 0;
    std::size_t expected = 0;
    for (auto _ : run) {
        const auto began = Clock::now();
        sendAll(peer, bytes, piece);
        expected += lines;
        delivered.waitFor(expected);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        run.SetIterationTime(seconds);
        total += seconds;
        yardstick += rawReadSeconds(bytes, piece);
    }
    connection->stop();
    ::close(peer);
    run.SetItemsProcessed(static_cast<std::int64_t>(run.iterations() * lines));
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * bytes.size()));
    run.counters["vsRawRead"] = yardstick > 0 ? total / yardstick : 0;
}

void BM_HerdrSubscriptionStatusLines(benchmark::State& run) {
    const auto count = static_cast<std::size_t>(run.range(0));
    std::string bytes;
    for (std::size_t index = 0; index < count; ++index)
        bytes += R"({"event":"pane.agent_status_changed","data":{"pane_id":"p)" + std::to_string(index % 64) +
                 R"(","agent_status":"working"}})" + "\n";
    runThroughConnection(run, bytes, bytes.size(), count);
}
BENCHMARK(BM_HerdrSubscriptionStatusLines)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_HerdrSubscriptionEightMebibyteLineByteByByte(benchmark::State& run) {
    const std::string head = R"({"event":"x","data":{"type":"note","text":")";
    const std::string tail = "\"}}";
    std::string line =
        head + std::string(HerdrSubscriptionConnection::maximumFrameBytes - head.size() - tail.size(), 'x') +
        tail;
    line += '\n';
    runThroughConnection(run, line, 1, 1);
}
BENCHMARK(BM_HerdrSubscriptionEightMebibyteLineByteByByte)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vidav::benchmarks
