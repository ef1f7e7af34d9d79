// The built application's panel window on a private X desktop with openbox, driven as a person would:
// dragged sideways with the pointer, hidden and shown again by sessions from the real bridge, carried to
// every desktop, and kept at the top under a panel that reserves the screen's top edge.
#include "PanelDesktop.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::panelFacts;
using testing::waitForLooking;
using testing::WindowOrigin;
using testing::XvfbDisplay;

constexpr auto kLimit = 60s;
const std::string kHiddenHint = "accepts input or input focus: False";
const std::string kShownHint = "accepts input or input focus: True";

class PanelWindowBehaviourEndToEndTests : public ::testing::Test {
protected:
    PanelWindowBehaviourEndToEndTests() { forget(); }
    ~PanelWindowBehaviourEndToEndTests() override { forget(); }

    static void forget() { testing::forgetEarlierRuns(); }

    void writeSettings(const std::string& json) { testing::writeSettingsFile(json); }

    /// One stored setting as Python's json module reads the file the application wrote; "absent" when the
    /// key is not there.
    std::string storedSetting(const std::string& key) const {
        const auto value = desktop.run("python3 -c 'import json, sys; "
                                       "print(json.load(open(sys.argv[1])).get(sys.argv[2], \"absent\"))' '" +
                                       FileSettingsBackend::standardPath().string() + "' '" + key + "'");
        if (!value)
            return "unreadable";
        return value->substr(0, value->find('\n'));
    }

    /// Starts the application and waits for its panel; `takesPointer`: until the panel takes the pointer over
    /// its top centre, which it does once the view has told it where it draws, unless a rule hides it.
    void start(bool takesPointer = true) {
        window = testing::startPanel(desktop, app);
        ASSERT_FALSE(window.empty()) << "the panel never came";
        if (takesPointer) {
            ASSERT_TRUE(waitForLooking([&] { return panelIsUnder(640, 10); }, kLimit)) << facts();
        }
    }

    std::optional<WindowOrigin> origin() const { return testing::windowOrigin(desktop, window); }
    std::string facts() const { return panelFacts(desktop, window); }

    /// Pipes one payload through the real bridge and waits for it to finish.
    void bridge(const std::string& payload) {
        testing::BridgeChild child({"--source", "claude"}, payload);
        ASSERT_TRUE(waitForLooking([&] { return child.exited(); }, kLimit));
        EXPECT_EQ(child.exitStatus(), 0);
    }
    static std::string turn(const std::string& name) {
        return testing::readFile(testing::sharedFixture("claude-code/bash-turn/" + name));
    }

    /// Whether the window under the pointer at (x, y), input shapes honoured, is the panel or the frame the
    /// window manager put around it.
    bool panelIsUnder(int x, int y) const {
        const auto under = desktop.run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                       " getmouselocation --shell | sed -n 's/^WINDOW=//p'");
        const auto frame = desktop.run("xwininfo -id " + window +
                                       " -tree | sed -n 's/.*Parent window id: \\(0x[0-9a-f]*\\).*/\\1/p'");
        if (!under || under->empty())
            return false;
        const unsigned long id = std::stoul(*under);
        return id == std::stoul(window, nullptr, 16) ||
               (frame && !frame->empty() && id == std::stoul(*frame, nullptr, 16));
    }

    XvfbDisplay desktop{{.width = 1280, .height = 800, .windowManager = true}};
    pid_t app = -1;
    std::string window;
};

TEST_F(PanelWindowBehaviourEndToEndTests, ADragMovesThePanelOnlyPastFivePixelsAndTheDropIsStored) {
    writeSettings(R"({"allowHorizontalDrag": true})");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(origin(), (WindowOrigin{330, 0}));

    // 5 px and let go: no drag. Had it moved, the next press would start 5 px to the right.
    ASSERT_TRUE(desktop.run("xdotool mousemove 640 10 mousedown 1 mousemove 645 10 mouseup 1"));
    // 6 px: the panel follows.
    ASSERT_TRUE(desktop.run("xdotool mousemove 640 10 mousedown 1 mousemove 646 10"));
    ASSERT_TRUE(waitForLooking([&] { return origin() && origin()->x != 330; }, kLimit));
    EXPECT_EQ(origin(), (WindowOrigin{336, 0})) << "6 px right, still hanging from the top";

    // Dropped 100 px right of its centred place.
    ASSERT_TRUE(desktop.run("xdotool mousemove 740 10 mouseup 1"));
    ASSERT_TRUE(waitForLooking([&] { return storedSetting("panelHorizontalOffset") != "absent"; }, kLimit));
    EXPECT_EQ(std::stod(storedSetting("panelHorizontalOffset")), 100);
    EXPECT_EQ(origin(), (WindowOrigin{430, 0}));
    desktop.stopClient(app);
}

TEST_F(PanelWindowBehaviourEndToEndTests, WithoutTheDragSettingThePanelStaysAndAMoveOffTheTopIsUndone) {
    writeSettings(R"({"allowHorizontalDrag": false})");
    ASSERT_NO_FATAL_FAILURE(start());
    // Held still, the application finds the drag and then the window manager's move in its queue, in that
    // order: once it has undone the move, it has read the drag.
    ASSERT_EQ(::kill(app, SIGSTOP), 0);
    ASSERT_TRUE(
        desktop.run("xdotool mousemove 640 10 mousedown 1 mousemove 700 10 mousemove 740 10 mouseup 1"));
    ASSERT_TRUE(desktop.run("xdotool windowmove " + window + " 330 40"));
    const bool moved = waitForLooking([&] { return origin() == WindowOrigin{330, 40}; }, kLimit);
    ASSERT_EQ(::kill(app, SIGCONT), 0);
    ASSERT_TRUE(moved) << facts();
    ASSERT_TRUE(waitForLooking([&] { return origin() && origin()->y == 0; }, kLimit)) << facts();
    EXPECT_EQ(origin(), (WindowOrigin{330, 0}));
    EXPECT_EQ(storedSetting("panelHorizontalOffset"), "absent");
    desktop.stopClient(app);
}

TEST_F(PanelWindowBehaviourEndToEndTests, WithoutAWorkingSessionThePanelHidesByRuleAndLetsClicksPass) {
    writeSettings(R"({"hideWhenNoSession": true})");
    // A terminal under the panel, to take the clicks that pass.
    const pid_t xterm = desktop.startClient({"xterm", "-geometry", "200x20+0+0"});
    ASSERT_GT(xterm, 0);
    ASSERT_TRUE(desktop.awaitDesktop([&] { return desktop.managedWindowCount() >= 1; }));
    // The rule applies from the first change of the sessions on, which may come before the panel is looked
    // at: it may be hidden already.
    ASSERT_NO_FATAL_FAILURE(start(false));

    // A turn starts working, then ends.
    for (const char* name : {"01-SessionStart.json", "02-UserPromptSubmit.json", "03-PreToolUse.json"})
        bridge(turn(name));
    ASSERT_TRUE(waitForLooking([&] { return facts().find(kShownHint) != std::string::npos; }, kLimit))
        << facts();
    for (const char* name : {"04-PostToolUse.json", "05-Stop.json"})
        bridge(turn(name));
    ASSERT_TRUE(waitForLooking([&] { return facts().find(kHiddenHint) != std::string::npos; }, kLimit))
        << facts();
    EXPECT_NE(facts().find("IsViewable"), std::string::npos) << "hidden by rule stays mapped";
    EXPECT_TRUE(waitForLooking([&] { return !panelIsUnder(640, 10); }, kLimit))
        << "clicks pass to the terminal below";

    // Another session starts working: the panel is back.
    std::string prompt = turn("02-UserPromptSubmit.json");
    const std::string id = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";
    for (auto at = prompt.find(id); at != std::string::npos; at = prompt.find(id))
        prompt.replace(at, id.size(), "5544ef0f-4ed5-4ce7-a3e6-034553ca1e00");
    bridge(prompt);
    ASSERT_TRUE(waitForLooking([&] { return facts().find(kShownHint) != std::string::npos; }, kLimit))
        << facts();
    EXPECT_TRUE(waitForLooking([&] { return panelIsUnder(640, 10); }, kLimit));
    desktop.stopClient(app);
}

TEST_F(PanelWindowBehaviourEndToEndTests, ThePanelIsOnEveryDesktopAndAtTheTopUnderAPanelThatReservesIt) {
    // tint2 across the top, reserving its height as a strut.
    const fs::path config = fs::path(std::getenv("HOME")) / "tint2rc";
    testing::writeFile(config, "panel_items = T\n"
                               "panel_position = top center horizontal\n"
                               "panel_size = 100% 30\n"
                               "strut_policy = follow_size\n"
                               "wm_menu = 0\n");
    ASSERT_GT(desktop.startClient({"tint2", "-c", config.string()}), 0);
    ASSERT_TRUE(desktop.awaitDesktop([&] {
        const auto area = desktop.run("xprop -root _NET_WORKAREA").value_or("");
        return area.find("= 0, 30,") != std::string::npos;
    })) << "tint2 reserved the top 30 px";
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(origin(), (WindowOrigin{330, 0})) << "not pushed under the strut";

    if (desktop.run("wmctrl -d | wc -l").value_or("1").starts_with("1")) {
        ASSERT_TRUE(desktop.run("wmctrl -n 2"));
    }
    ASSERT_TRUE(desktop.run("wmctrl -s 1"));
    ASSERT_TRUE(desktop.awaitDesktop([&] {
        return desktop.run("xprop -root _NET_CURRENT_DESKTOP").value_or("").find("= 1") != std::string::npos;
    }));
    const std::string there = facts();
    EXPECT_NE(there.find("IsViewable"), std::string::npos) << there;
    EXPECT_NE(there.find(kShownHint), std::string::npos) << there;
    EXPECT_EQ(origin(), (WindowOrigin{330, 0}));
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
