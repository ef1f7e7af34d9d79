#include "DadodEvuvuz/HookSocket.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

int listenAt(const std::filesystem::path& path, int backlog) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(descriptor, backlog), 0);
    return descriptor;
}

TEST(HookSocket, TalksOnlyToASocketFileOfItsOwnUser) {
    TemporaryDirectory directory;
    const auto socketPath = directory.path() / "hook.sock";
    EXPECT_EQ(checkSocketFile(socketPath.string()), SocketFileCheck::missing);
    const int listener = listenAt(socketPath, 4);
    EXPECT_EQ(checkSocketFile(socketPath.string()), SocketFileCheck::usable);

    const auto link = directory.path() / "link.sock";
    std::filesystem::create_symlink(socketPath, link);
    EXPECT_EQ(checkSocketFile(link.string()), SocketFileCheck::missing) << "a symbolic link is not followed";
    const auto file = directory.path() / "file";
    writeFile(file, "");
    EXPECT_EQ(checkSocketFile(file.string()), SocketFileCheck::missing);

    if (::geteuid() == 0) {
        // Only root can hand a file to another user; elsewhere the ownership rule is the same comparison.
        ASSERT_EQ(::lchown(socketPath.c_str(), 65534, 65534), 0);
        EXPECT_EQ(checkSocketFile(socketPath.string()), SocketFileCheck::otherOwner);
    }
    ::close(listener);
}

TEST(HookSocket, GivesUpOnAFullBacklogWhenTheTimeOutRunsOut) {
    TemporaryDirectory directory;
    const auto socketPath = directory.path() / "hook.sock";
    const int listener = listenAt(socketPath, 0);
    // Fill the backlog with connections nobody accepts.
    std::vector<int> waiting;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            EXPECT_EQ(errno, EAGAIN);
            ::close(descriptor);
            break;
        }
        waiting.push_back(descriptor);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto connected = connectSocket(socketPath.string(), 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), ConnectFailure::failed);
    EXPECT_GE(elapsed, 290ms);
    EXPECT_LT(elapsed, 2s);

    // Once the application takes a waiting connection there is room again.
    ASSERT_GE(::accept(listener, nullptr, nullptr), 0);
    const auto retried = connectSocket(socketPath.string(), 1000ms);
    ASSERT_TRUE(retried);
    ::close(*retried);
    for (const int descriptor : waiting)
        ::close(descriptor);
    ::close(listener);
}

/// What the other end of `descriptor` receives up to its end, or up to `limit` bytes, after which it closes.
std::thread receiveUntilEndOrLimit(int descriptor, std::string& received, std::size_t limit) {
    return std::thread([descriptor, &received, limit] {
        std::vector<char> buffer(1 << 16);
        while (received.size() < limit) {
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            if (count <= 0)
                break;
            received.append(buffer.data(), static_cast<std::size_t>(count));
        }
        ::close(descriptor);
    });
}

// Large pieces of the agent's bytes go by reference, everything else by copy, in one stream in order; when
// the reader goes away midway the count says how much went out, and nothing hangs or raises a signal.
TEST(HookSocket, SendsLentAndCopiedPiecesAsOneStreamInOrder) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // as the bridge runs
    std::string agentText(3 << 20, '\0');
    for (std::size_t i = 0; i < agentText.size(); ++i)
        agentText[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    const InputBytes agent(agentText);
    const std::string_view unchanging = agent.view();
    const std::string generated(300'000, 'g'); // large, but not the agent's: copied
    const std::vector<std::string_view> pieces{
        "{", unchanging.substr(0, 1 << 20), ",", generated, unchanging.substr((1 << 20) + 5, (2 << 20) - 10),
        ",", unchanging.substr(100, 1000),  "}",
    };
    std::string expected;
    for (const std::string_view piece : pieces)
        expected += piece;

    for (const std::size_t limit : {expected.size(), std::size_t{100'000}}) {
        SCOPED_TRACE(limit);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        std::string received;
        std::thread reader = receiveUntilEndOrLimit(ends[1], received, limit);
        const std::size_t sent = sendAll(ends[0], pieces, unchanging);
        ::close(ends[0]);
        reader.join();
        if (limit == expected.size()) {
            EXPECT_EQ(sent, expected.size());
            EXPECT_TRUE(received == expected) << "received " << received.size() << " bytes";
        } else {
            EXPECT_LT(sent, expected.size());
            EXPECT_GE(sent, received.size());
            EXPECT_TRUE(expected.starts_with(received));
        }
    }
    std::signal(SIGPIPE, previous);
}

// A lend to a socket that does not block takes what fits at once and says how much: the reader finds exactly
// that much, the first bytes in order, and the rest lent afterwards follows on.
TEST(HookSocket, LendsWhatASocketThatDoesNotBlockTakesAtOnce) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // as the bridge runs
    std::string agentText(1 << 20, '\0');
    for (std::size_t i = 0; i < agentText.size(); ++i)
        agentText[i] = static_cast<char>('a' + (i * 11 + i / 4096) % 26);
    const InputBytes agent(agentText);
    const std::string_view piece = agent.view();
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int room = 65536;
    ASSERT_EQ(::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::string received;
    const auto drain = [&] {
        char buffer[65536];
        for (ssize_t count; (count = ::recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            received.append(buffer, static_cast<std::size_t>(count));
    };
    const std::size_t first = lend(ends[0], piece);
    drain();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, piece.size()) << "the socket holds less than a megabyte";
    EXPECT_EQ(received.size(), first);
    std::size_t taken = first;
    for (int round = 0; taken < piece.size() && round < 10'000; ++round) {
        taken += lend(ends[0], piece.substr(taken));
        drain();
    }
    EXPECT_EQ(taken, piece.size());
    EXPECT_TRUE(received == agentText) << "received " << received.size() << " bytes";
    ::close(ends[0]);
    ::close(ends[1]);
    std::signal(SIGPIPE, previous);
}

// What is read is told as it comes, for a large input only: each time all that was read so far, a beginning
// of what the read ends with.
TEST(HookSocket, TellsALargeInputAsItArrives) {
    for (const std::size_t size : {std::size_t{1000}, std::size_t{65535}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + (i * 13 + i / 4096) % 26);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < size;) {
                const ssize_t count =
                    ::write(ends[1], text.data() + at, std::min<std::size_t>(5000, size - at));
                if (count <= 0)
                    break;
                at += static_cast<std::size_t>(count);
            }
            ::close(ends[1]);
        });
        std::vector<std::string> told; // what each view held when it was told
        const InputBytes read =
            InputBytes::readAll(ends[0], [&](std::string_view sofar) { told.emplace_back(sofar); });
        writer.join();
        ::close(ends[0]);
        ASSERT_TRUE(read.view() == text);
        if (size < 65536) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().size(), size);
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_TRUE(text.starts_with(told[i])) << "told " << i;
            if (i > 0) {
                EXPECT_GT(told[i].size(), told[i - 1].size());
            }
        }
    }
}

// Standard input is read whole however it comes: a small input in its small block, a large one in the mapping
// it grows into, whether the pipe was already full when the read began (read straight into the mapping),
// filled while reading, or a file.
TEST(HookSocket, ReadsStandardInputWholeHoweverItArrives) {
    const std::size_t pipeRoom = 65536; // what a pipe holds unless told otherwise
    enum class Arrival { fullBeforeTheRead, whileReading, file };
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16384}, std::size_t{65535},
                                   pipeRoom, pipeRoom + 1, std::size_t{3} << 20})
        for (const Arrival arrival : {Arrival::fullBeforeTheRead, Arrival::whileReading, Arrival::file}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, arrival " +
                         std::to_string(static_cast<int>(arrival)));
            std::string text(size, '\0');
            for (std::size_t i = 0; i < size; ++i)
                text[i] = static_cast<char>('a' + (i * 13 + i / 4096) % 26);
            if (arrival == Arrival::file) {
                TemporaryDirectory directory;
                const auto path = directory.path() / "input";
                writeFile(path, text);
                const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(descriptor, 0);
                const InputBytes read = InputBytes::readAll(descriptor);
                ::close(descriptor);
                EXPECT_TRUE(read.view() == text) << read.size() << " bytes read";
                continue;
            }
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            std::size_t written = 0;
            if (arrival == Arrival::fullBeforeTheRead) {
                // As much as the pipe holds goes in before the read begins: its writer is then waiting.
                written = std::min(size, pipeRoom);
                ASSERT_EQ(::write(ends[1], text.data(), written), static_cast<ssize_t>(written));
            }
            std::thread writer([&] {
                // The rest in writes of a few kilobytes, as a writer that is not done yet gives them.
                for (std::size_t at = written; at < size;) {
                    const ssize_t count =
                        ::write(ends[1], text.data() + at, std::min<std::size_t>(5000, size - at));
                    if (count <= 0)
                        break;
                    at += static_cast<std::size_t>(count);
                }
                ::close(ends[1]);
            });
            const InputBytes read = InputBytes::readAll(ends[0]);
            writer.join();
            ::close(ends[0]);
            EXPECT_TRUE(read.view() == text) << read.size() << " bytes read";
        }
}

TEST(HookSocket, RefusesPathsThatDoNotFitEverySocketAddress) {
    EXPECT_EQ(connectSocket(std::string(104, 'x'), 100ms).error(), ConnectFailure::pathTooLong);
    EXPECT_EQ(connectSocket("/nonexistent/hook.sock", 100ms).error(), ConnectFailure::failed);
}

} // namespace
} // namespace vidav::testing
