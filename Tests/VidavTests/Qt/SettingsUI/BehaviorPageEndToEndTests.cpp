// The built application on a private desktop, its Behaviour page used as a new user would: two sessions that
// the real bridge reported from one project's folders, a part of that folder typed in as a hidden-folder
// pattern, and the page's row counting both, read from the application's accessibility tree; another picker
// chosen there, and both kept in the settings file over a restart.
#include "../../HookServer/HookServerHarness.h"
#include "SettingsTreeDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class BehaviorPageEndToEnd : public testing::SettingsTreeDesktop {
protected:
    /// Starts the application and opens the settings window on Behavior.
    void openBehavior(const std::string& prefix) {
        ASSERT_NO_FATAL_FAILURE(openSettings(prefix));
        ASSERT_TRUE(openPage(settings, "Behavior")) << titleOf(settings);
    }
    /// A session the real bridge reports from `folder`, as Claude Code's hook runs it.
    void reportSession(const std::string& id, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        testing::BridgeChild bridge({"--source", "claude"},
                                    R"({"hook_event_name":"SessionStart","session_id":")" + id +
                                        R"(","cwd":")" + folder.string() + R"(","source":"startup"})");
        ASSERT_TRUE(testing::waitForLooking([&] { return bridge.exited(); }, 30s));
    }
};

TEST_F(BehaviorPageEndToEnd, APatternTypedInCountsTheMatchingSessionsAndOutlivesARestart) {
    ASSERT_NO_FATAL_FAILURE(openBehavior("behavior-e2e"));
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-secret-api", home() / "work/client-secret/api"));
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-secret-web", home() / "work/client-secret/web"));
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-open", home() / "work/open-source"));

    // The empty list, the pattern typed into the add field and added.
    ASSERT_TRUE(bringIntoView("Nothing hidden").has_value());
    ASSERT_NO_FATAL_FAILURE(clickNode("Part of a folder path", "text"));
    desktop.run("xdotool type --delay 20 -- ' client-secret '");
    ASSERT_NO_FATAL_FAILURE(clickNode("Add", "button"));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("2 hidden"); }, 30s)) << "no count of the pattern";
    ASSERT_TRUE(bringIntoView("client-secret").has_value());
    EXPECT_FALSE(onScreen("Nothing hidden")) << "the empty list's line goes with the first pattern";
    EXPECT_TRUE(shows("Remove client-secret", "button"));
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return settingsSay("assert d['hiddenSessionCwdPatterns']=='client-secret'"); }, 30s));
    shot("behavior-e2e-pattern-added");

    // A third session in the folder counts at once.
    ASSERT_NO_FATAL_FAILURE(reportSession("e2e-secret-cli", home() / "work/client-secret/cli"));
    EXPECT_TRUE(testing::waitForLooking([&] { return shows("3 hidden"); }, 30s));

    // Another choice of the page: automated runs shown.
    ASSERT_NO_FATAL_FAILURE(clickNode("Show automated runs"));
    EXPECT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['showHeadlessRuns'] is True"); }, 30s));

    // Quit and start again: the pattern and the switch are kept and shown.
    desktop.stopClient(app);
    app = -1;
    EXPECT_TRUE(
        settingsSay("assert d['hiddenSessionCwdPatterns']=='client-secret' and d['showHeadlessRuns']"));
    ASSERT_NO_FATAL_FAILURE(openBehavior("behavior-e2e-again"));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("client-secret"); }, 30s));
    EXPECT_TRUE(shows("Remove client-secret", "button"));
    shot("behavior-e2e-after-restart");
}

} // namespace
} // namespace vidav
