// The chained status line as Claude Code runs it: the written command, the real bridge copy and the user's
// own command, under a temporary home.
#include "TestPaths.h"
#include "Vidav/Installer/StatusLineChain.h"

#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;

TEST(StatusLineBridgeEndToEnd, TheChainedCommandPrintsTheUsersLineUnchangedAndLeavesTheUsageCache) {
    testing::TemporaryDirectory home{"vidav-status-line-e2e"};
    const std::string homeDir = home.path().string();
    const std::string dir = homeDir + "/.claude";
    fs::create_directories(dir);
    fs::create_directories(homeDir + "/.vidav");
    fs::copy_file(vidav::testing::paths::bridge, homeDir + "/.vidav/vidav-bridge");
    testing::writeFile(
        dir + "/settings.json",
        R"({"statusLine": {"type": "command", "command": "printf '[%s]' \"$(head -c 12)\""}})");

    ASSERT_TRUE(ConfigInstaller::installStatusLine(dir, homeDir).empty());
    const auto settings = ConfigInstaller::parseJSONFile(dir + "/settings.json");
    ASSERT_TRUE(settings.has_value());
    const std::string command = (*settings)["statusLine"]["command"];

    const auto resetsAt = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(2))
                              .count();
    const std::string payload =
        R"({"session_id": "e2e-session", "model": {"id": "claude-opus"}, "rate_limits": {"five_hour": )"
        R"({"used_percentage": 12, "resets_at": )" +
        std::to_string(resetsAt) + R"(}, "seven_day": {"used_percentage": 40, "resets_at": )" +
        std::to_string(resetsAt + 86400) + "}}}";
    const auto payloadPath = home.path() / "payload.json";
    testing::writeFile(payloadPath, payload);

    // As Claude Code runs it: `/bin/sh -c <command>` with the payload on standard input.
    const auto output = ProcessRunner::run(
        "/bin/sh", {"-c", "/bin/sh -c \"$0\" < \"$1\"", command, payloadPath},
        std::map<std::string, std::string>{{"HOME", homeDir}, {"CLAUDE_CONFIG_DIR", dir}}, 30);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, "[" + payload.substr(0, 12) + "]");
    EXPECT_TRUE(fs::exists(UsageBridgeCache::path(dir, homeDir)));
}

} // namespace
} // namespace vidav
