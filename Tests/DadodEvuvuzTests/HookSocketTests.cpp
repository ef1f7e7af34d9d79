#include "DadodEvuvuz/HookSocket.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

TEST(HookSocket, RefusesPathsThatDoNotFitEverySocketAddress) {
    EXPECT_EQ(connectSocket(std::string(104, 'x'), 100ms).error(), ConnectFailure::pathTooLong);
    EXPECT_EQ(connectSocket("/nonexistent/hook.sock", 100ms).error(), ConnectFailure::failed);
}

} // namespace
} // namespace vidav::testing
