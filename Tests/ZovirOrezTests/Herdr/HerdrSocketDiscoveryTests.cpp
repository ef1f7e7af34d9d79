#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav {
namespace {

namespace fs = std::filesystem;

/// A listening Unix socket at `path`, closed when the test ends.
class HerdrListeningSocket {
public:
    explicit HerdrListeningSocket(const std::string& path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
        EXPECT_EQ(::listen(fd_, 1), 0);
    }
    ~HerdrListeningSocket() { ::close(fd_); }
    HerdrListeningSocket(const HerdrListeningSocket&) = delete;
    HerdrListeningSocket& operator=(const HerdrListeningSocket&) = delete;

private:
    int fd_;
};

EnvironmentVariables herdrAt(const std::string& path) {
    return {{"HERDR_SOCKET_PATH", path}};
}

TEST(HerdrSocketDiscoveryTests, CandidatesComeInOrderOnceEachWithoutEmptyValues) {
    const struct {
        const char* name;
        EnvironmentVariables session;
        std::vector<EnvironmentVariables> peers;
        EnvironmentVariables ambient;
        std::string home;
        std::vector<std::string> expected;
    } cases[] = {
        {"every source, best first",
         herdrAt("/s/session.sock"),
         {herdrAt("/s/peer1.sock"), herdrAt("/s/peer2.sock")},
         {{"HERDR_SOCKET_PATH", "/s/ambient.sock"}, {"XDG_CONFIG_HOME", "/x"}},
         "/Users/me",
         {"/s/session.sock", "/s/peer1.sock", "/s/peer2.sock", "/s/ambient.sock", "/x/herdr/herdr.sock",
          "/Users/me/.config/herdr/herdr.sock"}},
        {"empty values give nothing",
         herdrAt(""),
         {herdrAt(""), {}},
         {{"HERDR_SOCKET_PATH", ""}, {"XDG_CONFIG_HOME", ""}},
         "",
         {}},
        {"a configuration home with a trailing slash",
         {},
         {},
         {{"XDG_CONFIG_HOME", "/x/"}},
         "/h/",
         {"/x/herdr/herdr.sock", "/h/.config/herdr/herdr.sock"}},
        {"a repeat keeps its first place",
         herdrAt("/h/.config/herdr/herdr.sock"),
         {herdrAt("/s/peer.sock"), herdrAt("/h/.config/herdr/herdr.sock")},
         herdrAt("/s/peer.sock"),
         "/h",
         {"/h/.config/herdr/herdr.sock", "/s/peer.sock"}},
        {"values are taken as they stand",
         herdrAt("~/herdr.sock"),
         {},
         {{"XDG_CONFIG_HOME", "//cfg//"}},
         "",
         {"~/herdr.sock", "//cfg//herdr/herdr.sock"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HerdrSocketDiscovery::candidates(c.session, c.peers, c.ambient, c.home), c.expected)
            << c.name;
}

TEST(HerdrSocketDiscoveryTests, OnlyASocketItselfOwnedByTheUserIsUsable) {
    testing::TemporaryDirectory folder("herdr-socket");
    const fs::path socketPath = folder.path() / "live.sock";
    HerdrListeningSocket live(socketPath.string());
    testing::writeFile(folder.path() / "plain", "not a socket");
    fs::create_directory(folder.path() / "folder");
    fs::create_symlink(socketPath, folder.path() / "link.sock");
    const std::uint32_t me = ::getuid();

    EXPECT_TRUE(HerdrSocketDiscovery::isUsableSocket(socketPath.string(), me));
    EXPECT_FALSE(HerdrSocketDiscovery::isUsableSocket(socketPath.string(), me + 1)) << "another owner";
    for (const char* name : {"plain", "folder", "link.sock", "missing.sock"})
        EXPECT_FALSE(HerdrSocketDiscovery::isUsableSocket((folder.path() / name).string(), me)) << name;
    EXPECT_FALSE(HerdrSocketDiscovery::isUsableSocket("", me));
}

TEST(HerdrSocketDiscoveryTests, APathTooLongForASocketAddressIsRefusedWithoutAskingTheFileSystem) {
    testing::TemporaryDirectory folder("herdr-long");
    const std::string base = folder.path().string() + "/";
    ASSERT_LT(base.size(), 90U);
    const std::string longest = base + std::string(103 - base.size(), 'a');
    const std::string tooLong = longest + "a";
    ASSERT_EQ(longest.size(), 103U);
    HerdrListeningSocket live(longest);

    int statusCalls = 0;
    const HerdrSocketDiscovery::FileStatusCall counted = [&](const char* path, struct stat* status) {
        ++statusCalls;
        return ::lstat(path, status);
    };
    EXPECT_FALSE(HerdrSocketDiscovery::isUsableSocket(tooLong, ::getuid(), counted));
    EXPECT_EQ(statusCalls, 0);
    EXPECT_TRUE(HerdrSocketDiscovery::isUsableSocket(longest, ::getuid(), counted));
    EXPECT_EQ(statusCalls, 1);
}

TEST(HerdrSocketDiscoveryTests, ResolveAsksOncePerCandidateAndStopsAtTheFirstYes) {
    const EnvironmentVariables session = herdrAt("/a.sock");
    const std::vector<EnvironmentVariables> peers = {herdrAt("/b.sock"), herdrAt("/c.sock")};
    std::vector<std::string> asked;
    const auto acceptB = [&](const std::string& path) {
        asked.push_back(path);
        return path == "/b.sock";
    };
    EXPECT_EQ(HerdrSocketDiscovery::resolve(session, peers, {}, "/h", acceptB), "/b.sock");
    EXPECT_EQ(asked, (std::vector<std::string>{"/a.sock", "/b.sock"}));

    asked.clear();
    const auto acceptNone = [&](const std::string& path) {
        asked.push_back(path);
        return false;
    };
    EXPECT_EQ(HerdrSocketDiscovery::resolve(session, peers, {}, "/h", acceptNone), std::nullopt);
    EXPECT_EQ(asked,
              (std::vector<std::string>{"/a.sock", "/b.sock", "/c.sock", "/h/.config/herdr/herdr.sock"}));
}

TEST(HerdrSocketDiscoveryTests, ResolveByDefaultPassesOverWhatIsNoSocketToTheConventionalOne) {
    testing::TemporaryDirectory home("herdr-home");
    fs::create_directories(home.path() / ".config/herdr");
    HerdrListeningSocket live((home.path() / ".config/herdr/herdr.sock").string());
    testing::writeFile(home.path() / "stale.sock", "");

    const EnvironmentVariables session = herdrAt((home.path() / "stale.sock").string());
    EXPECT_EQ(HerdrSocketDiscovery::resolve(session, {herdrAt((home.path() / "gone.sock").string())}, {},
                                            home.path().string()),
              (home.path() / ".config/herdr/herdr.sock").string());
    EXPECT_EQ(HerdrSocketDiscovery::resolve(session, {}, {}, ""), std::nullopt);
}

} // namespace
} // namespace vidav
