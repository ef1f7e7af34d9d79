// The built application on a desktop of two monitors side by side (Xorg's dummy card), its General page used
// as a new user would, read through its accessibility tree: the display box offers "Auto" and one row per
// monitor and stores the second one picked; the login switch writes an autostart entry that the desktop's
// validator takes and that starts this very program; Deutsch picked from the language box retitles the open
// window and relabels the page at once.
#include "SettingsTreeDesktop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class GeneralPageEndToEnd : public testing::SettingsTreeDesktop {
protected:
    GeneralPageEndToEnd()
        : SettingsTreeDesktop({.width = testing::settingsScreenWidth,
                               .height = testing::settingsScreenHeight,
                               .windowManager = true,
                               .twoMonitorsSideBySide = true}) {}

    /// The monitors' names as RandR lists them, in its order.
    std::vector<std::string> monitorNames() const {
        std::vector<std::string> names;
        std::istringstream lines(desktop.run("xrandr --listmonitors").value_or(""));
        std::string line;
        std::getline(lines, line); // "Monitors: 2"
        while (std::getline(lines, line)) {
            const auto last = line.find_last_of(' ');
            if (last != std::string::npos)
                names.push_back(line.substr(last + 1));
        }
        return names;
    }
    /// A click on the middle of the node `name` on the screen now: the page's first rows sit above the pane
    /// the scrolling helper aims for, and need no scrolling.
    void clickShown(const std::string& name, const std::string& rolePart) {
        std::optional<AccessibleNode> node;
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                node = find([&](const AccessibleNode& each) {
                    return each.name == name && each.showing && each.height > 0 &&
                           each.role.find(rolePart) != std::string::npos;
                });
                return node.has_value();
            },
            30s))
            << name << "\n"
            << dump();
        clickAt(QPoint(node->x + node->width / 2, node->y + node->height / 2));
    }
    /// Opens the box `name` with a click and takes the row `down` below the chosen one with the keys.
    void pick(const std::string& name, int down) {
        ASSERT_NO_FATAL_FAILURE(clickShown(name, "combo"));
        std::string keys = "xdotool key --delay 80";
        for (int row = 0; row < down; ++row)
            keys += " Down";
        desktop.run(keys + " Return");
    }
};

TEST_F(GeneralPageEndToEnd, TheDisplayRowsAreTheMonitorsTheLoginEntryStartsUsAndDeutschRelabelsAtOnce) {
    const std::vector<std::string> monitors = monitorNames();
    ASSERT_EQ(monitors.size(), 2u) << desktop.run("xrandr --listmonitors").value_or("");
    ASSERT_NO_FATAL_FAILURE(openSettings("general-e2e"));
    EXPECT_EQ(titleOf(settings), "General");

    // The display box lists Auto and both monitors; the second one picked is stored by its place.
    ASSERT_NO_FATAL_FAILURE(clickShown("Display", "combo"));
    ASSERT_TRUE(testing::waitForLooking([&] { return onScreen(monitors[1]); }, 30s)) << dump();
    EXPECT_TRUE(onScreen(monitors[0]));
    EXPECT_TRUE(onScreen("Auto"));
    shot("general-e2e-display-rows");
    desktop.run("xdotool key --delay 80 Down Down Return");
    EXPECT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['displayChoice']=='screen_1'"); }, 30s));

    // Launch at login: an entry the validator takes, whose program is this one.
    const std::filesystem::path entry = home() / ".config/autostart/vidav.desktop";
    ASSERT_FALSE(std::filesystem::exists(entry));
    ASSERT_NO_FATAL_FAILURE(clickShown("Launch at login", "check"));
    ASSERT_TRUE(testing::waitForLooking([&] { return std::filesystem::exists(entry); }, 30s)) << dump();
    EXPECT_EQ(desktop.run("desktop-file-validate '" + entry.string() + "' 2>&1; echo rc=$?"), "rc=0\n");
    const std::string text = testing::readFile(entry);
    ::vidav::testing::markFirstRunSeenInThisHome();
    const std::string program = std::filesystem::canonical(testing::paths::app).string();
    EXPECT_NE(text.find("\nExec=\"" + program + "\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden="), std::string::npos);

    // Deutsch, four rows below System: the open window's title and the page's own labels at once.
    ASSERT_NO_FATAL_FAILURE(pick("Language", 4));
    ASSERT_TRUE(testing::waitForLooking([&] { return titleOf(settings) == "Allgemein"; }, 30s))
        << titleOf(settings);
    EXPECT_TRUE(testing::waitForLooking([&] { return shows("Beim Anmelden starten", "check"); }, 30s))
        << dump();
    EXPECT_TRUE(shows("Sprache", "combo"));
    EXPECT_TRUE(testing::waitForLooking([&] { return settingsSay("assert d['appLanguage']=='de'"); }, 30s));
    shotOnceDrawn("general-e2e-german", settings);

    // Off removes the entry.
    ASSERT_NO_FATAL_FAILURE(clickShown("Beim Anmelden starten", "check"));
    EXPECT_TRUE(testing::waitForLooking([&] { return !std::filesystem::exists(entry); }, 30s));
}

} // namespace
} // namespace vidav
