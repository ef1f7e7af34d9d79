// The built application's tray item on a private X desktop with tint2's tray: a turn bridged by the real
// bridge, the item's menu opened and "Quit" clicked with xdotool as a person would, and the session found in
// what the application saved on its way out.
#include "ScreenImage.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::AppProcess;
using testing::socketPresent;
using testing::waitFor;
using testing::XvfbDisplay;

struct ScreenBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The first viewable window of the application (its WM_CLASS is "vidav") that `filter`, a shell test over
/// the window id in $w, accepts; where it is on the screen.
std::optional<ScreenBox> applicationWindow(const XvfbDisplay& desktop, const std::string& filter) {
    const auto found = desktop.run(
        "for w in $(xdotool search --classname '^vidav$'); do " + filter +
        " || continue; xwininfo -id $w | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} "
        "/Width:/{w=$2} /Height:/{h=$2} /Map State: IsViewable/{v=1} END{if (v) print x, y, w, h}'; done");
    if (!found)
        return std::nullopt;
    std::istringstream lines(*found);
    ScreenBox box;
    if (lines >> box.x >> box.y >> box.width >> box.height)
        return box;
    return std::nullopt;
}

/// The tray item: a small window of ours that tint2 embedded.
std::optional<ScreenBox> trayItem(const XvfbDisplay& desktop) {
    return applicationWindow(desktop, "xwininfo -id $w | awk '/Width:/{w=$2} /Height:/{h=$2} "
                                      "END{exit !(w > 0 && w <= 32 && h > 0 && h <= 32)}'");
}

/// The item's menu: a window of ours that the window manager leaves alone (override-redirect), larger than
/// the item.
std::optional<ScreenBox> popupMenu(const XvfbDisplay& desktop) {
    return applicationWindow(desktop,
                             "xwininfo -id $w | awk '/Width:/{w=$2} /Override Redirect State: yes/{o=1} "
                             "END{exit !(o && w > 32)}'");
}

class StatusItemQuitEndToEnd : public ::testing::Test {
protected:
    StatusItemQuitEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~StatusItemQuitEndToEnd() override { ::unlink(SocketPath::path().c_str()); }

    testing::TemporaryDirectory home{"vidav-tray"};
};

TEST_F(StatusItemQuitEndToEnd, QuitInTheTrayMenuEndsTheApplicationWithTheSessionSaved) {
    XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    // tint2 along the top with nothing but its tray, icons 18 pixels square.
    const fs::path panelConfig = home.path() / "tint2-tray.rc";
    testing::writeFile(panelConfig, "panel_items = S\n"
                                    "panel_position = top right horizontal\n"
                                    "panel_size = 200 30\n"
                                    "systray_icon_size = 18\n"
                                    "systray_padding = 4 6 4\n");
    ASSERT_GT(desktop.startClient({"tint2", "-c", panelConfig.string()}), 0);
    // The item shows only while the panel may hide for want of sessions.
    const fs::path settingsFile = home.path() / ".config/vidav/settings.json";
    fs::create_directories(settingsFile.parent_path());
    testing::writeFile(settingsFile, "{\"hideWhenNoSession\": true}");

    AppProcess app(home.path(), desktop.name());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor(socketPresent)) << app.report();
    const fs::path turn = testing::sharedFixture("claude-code/bash-turn");
    for (const char* name : {"01-SessionStart.json", "02-UserPromptSubmit.json", "03-PreToolUse.json",
                             "04-PostToolUse.json", "05-Stop.json"})
        testing::bridgePayloadFile(turn / name);

    std::optional<ScreenBox> item;
    ASSERT_TRUE(waitFor([&] { return (item = trayItem(desktop)).has_value(); }, 120s))
        << app.output() << desktop.run("xwininfo -root -tree").value_or("");
    EXPECT_LE(item->y + item->height, 30) << "in the panel along the top";

    // The menu opens under a right click on the item.
    ASSERT_TRUE(desktop.run("xdotool mousemove " + std::to_string(item->x + item->width / 2) + " " +
                            std::to_string(item->y + item->height / 2) + " click 3"));
    std::optional<ScreenBox> menu;
    ASSERT_TRUE(waitFor([&] { return (menu = popupMenu(desktop)).has_value(); }, 60s))
        << app.output()
        << desktop
               .run("for w in $(xdotool search --classname '^vidav$'); do xwininfo -id $w | grep -E "
                    "'id:|Map State|Absolute|Width|Height'; xprop -id $w _NET_WM_WINDOW_TYPE; done")
               .value_or("");
    const fs::path shots = vidav::testing::paths::screenshots;
    fs::create_directories(shots);
    EXPECT_FALSE(testing::keptScreenImage(desktop, shots / "status-item-menu.png").isNull());

    // "Quit" is the last entry, under the separator: click inside its row, just above the menu's lower edge.
    EXPECT_FALSE(app.exited()) << app.output();
    ASSERT_TRUE(desktop.run("xdotool mousemove " + std::to_string(menu->x + menu->width / 2) + " " +
                            std::to_string(menu->y + menu->height - 10) + " click 1"));
    ASSERT_EQ(app.waitForExit(), 0) << app.output();

    const fs::path sessionsFile = home.path() / ".vidav" / SessionPersistence::fileName;
    const auto records = SessionPersistence::decodeRecords(testing::readFile(sessionsFile));
    ASSERT_TRUE(records) << testing::readFile(sessionsFile);
    ASSERT_EQ(records->size(), 1u) << testing::readFile(sessionsFile);
    EXPECT_EQ(records->front().sessionId, "4433de9e-3fd4-4ce7-a3e6-034553ca1efe");
    EXPECT_EQ(records->front().lastAssistantMessage, "Done: the command ran.");
}

} // namespace
} // namespace vidav
