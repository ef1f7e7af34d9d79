#include "ZovirOrez/Bridge/SocketPath.h"

#include "ZovirOrez/Bridge/CapturedEnvironment.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace vidav {
namespace {

std::string defaultSocketPath() {
    return "/tmp/vidav-" + std::to_string(::getuid()) + ".sock";
}

TEST(SocketPath, TakesTheVariableAsSentEvenWhenEmptyOrPadded) {
    EXPECT_EQ(SocketPath::resolve({{"VIDAV_SOCKET_PATH", ""}}), "");
    EXPECT_EQ(SocketPath::resolve({{"VIDAV_SOCKET_PATH", " /run/x.sock "}}), " /run/x.sock ");
    EXPECT_EQ(SocketPath::resolve({{"VIDAV_SOCKET_PATH", "relative.sock"}}), "relative.sock");
}

TEST(SocketPath, DefaultsToThePerUserSocket) {
    EXPECT_EQ(SocketPath::resolve({}), defaultSocketPath());
    EXPECT_EQ(SocketPath::resolve({{"vidav_socket_path", "/x"}, {"HOME", "/home/u"}}), defaultSocketPath())
        << "the name is compared exactly";
}

using testing::ScopedVariable;

TEST(SocketPath, PathReadsTheProcessEnvironmentAtEachCall) {
    ScopedVariable restore("VIDAV_SOCKET_PATH");
    ::setenv("VIDAV_SOCKET_PATH", "/tmp/first.sock", 1);
    EXPECT_EQ(SocketPath::path(), "/tmp/first.sock");
    ::setenv("VIDAV_SOCKET_PATH", "", 1);
    EXPECT_EQ(SocketPath::path(), "");
    ::unsetenv("VIDAV_SOCKET_PATH");
    EXPECT_EQ(SocketPath::path(), defaultSocketPath());
}

TEST(SocketPath, FitCountsBytesNotCharacters) {
    EXPECT_TRUE(SocketPath::fitsSunPath(std::string(103, 'a')));
    EXPECT_FALSE(SocketPath::fitsSunPath(std::string(104, 'a')));
    EXPECT_TRUE(SocketPath::fitsSunPath(""));

    // 100 characters, four of them two bytes long: 104 bytes.
    std::string wide;
    for (int i = 0; i < 4; ++i)
        wide += "\xC3\xA9"; // é
    wide += std::string(96, 'a');
    ASSERT_EQ(wide.size(), 104u);
    EXPECT_FALSE(SocketPath::fitsSunPath(wide));
    EXPECT_TRUE(SocketPath::fitsSunPath(wide.substr(0, 103 - 8) + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
}

TEST(CapturedEnvironment, KeepsExactlyItsKeysWithValuesUntouched) {
    const EnvironmentVariables environment{
        {"TERM_PROGRAM", ""},
        {"TMUX_PANE", "  %3 "},
        {"PATH", "/usr/bin:/bin"},
        {"HOME", "/home/u"},
        {"tmux", "lower-case is another variable"},
        {"KITTY_WINDOW_ID", "7"},
        {"CLAUDE_CODE_ENTRYPOINT", "sdk-ts"},
    };
    const EnvironmentVariables expected{
        {"TMUX_PANE", "  %3 "},
        {"KITTY_WINDOW_ID", "7"},
        {"CLAUDE_CODE_ENTRYPOINT", "sdk-ts"},
    };
    EXPECT_EQ(CapturedEnvironment::filter(environment), expected);
    EXPECT_TRUE(CapturedEnvironment::filter({{"PATH", "/bin"}, {"SHELL", "/bin/zsh"}}).empty());
}

TEST(CapturedEnvironment, KeepsAllSeventeenWhenAllAreSet) {
    // Written out rather than read back from `keys`, so a misspelt or missing name fails here.
    const std::string_view captured[] = {
        "HERDR_ENV",
        "HERDR_PANE_ID",
        "HERDR_TAB_ID",
        "HERDR_WORKSPACE_ID",
        "HERDR_SOCKET_PATH",
        "TMUX",
        "TMUX_PANE",
        "ZELLIJ_PANE_ID",
        "WEZTERM_PANE",
        "KITTY_WINDOW_ID",
        "KITTY_LISTEN_ON",
        "ITERM_SESSION_ID",
        "STY",
        "TERM_PROGRAM",
        "TERM_SESSION_ID",
        "__CFBundleIdentifier",
        "CLAUDE_CODE_ENTRYPOINT",
    };
    ASSERT_EQ(std::size(captured), CapturedEnvironment::keys.size());
    EXPECT_TRUE(std::equal(std::begin(captured), std::end(captured), CapturedEnvironment::keys.begin()))
        << "the keys keep their order";

    EnvironmentVariables environment{{"PATH", "/bin"}, {"ZELLIJ", "0"}, {"TERM", "xterm-256color"}};
    EnvironmentVariables expected;
    for (const std::string_view key : captured) {
        environment.emplace(std::string(key), "value of " + std::string(key));
        expected.emplace(std::string(key), "value of " + std::string(key));
    }
    EXPECT_EQ(CapturedEnvironment::filter(environment), expected);
}

TEST(ProcessEnvironment, ReadsThisProcess) {
    ScopedVariable restore("VIDAV_TEST_VARIABLE");
    ::setenv("VIDAV_TEST_VARIABLE", "a=b", 1);
    const EnvironmentVariables environment = processEnvironment();
    EXPECT_EQ(environment.at("VIDAV_TEST_VARIABLE"), "a=b") << "only the first '=' separates";
    EXPECT_EQ(SocketPath::resolve(environment), SocketPath::path());
}

} // namespace
} // namespace vidav
