// The built application on a private desktop with a window manager: the idle bar's gear opens the one
// settings window, the expanded header's gear fronts it, and after a close the gear opens a fresh one on
// General. Found and looked at with xdotool, xprop and xwininfo, as a person's tools would.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

constexpr int settingsScreenWidth = 1280;
constexpr int settingsScreenHeight = 800;

class SettingsWindowEndToEnd : public ::testing::Test {
protected:
    SettingsWindowEndToEnd() { testing::forgetEarlierRuns(); }
    ~SettingsWindowEndToEnd() override {
        if (app > 0)
            desktop.stopClient(app);
        testing::forgetEarlierRuns();
    }

    /// The application's mapped ordinary windows (not the panel's dock window): id and title.
    std::vector<std::pair<std::string, std::string>> settingsWindows() const {
        const auto found =
            desktop.run("for w in $(xdotool search --classname '^vidav$'); do "
                        "xprop -id $w _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_NORMAL || continue; "
                        "xwininfo -id $w | grep -q IsViewable || continue; "
                        "echo \"$w $(xdotool getwindowname $w)\"; done");
        std::vector<std::pair<std::string, std::string>> windows;
        std::istringstream lines(found.value_or(""));
        for (std::string line; std::getline(lines, line);) {
            const auto space = line.find(' ');
            if (space != std::string::npos)
                windows.emplace_back(line.substr(0, space), line.substr(space + 1));
        }
        return windows;
    }

    /// Waits until the mapped windows look as `looks` asks; `seen` then holds the list that did, since a
    /// second look may already find the window manager in the middle of another change.
    bool waitForWindows(
        const std::function<bool(const std::vector<std::pair<std::string, std::string>>&)>& looks) {
        return testing::waitForLooking(
            [&] {
                seen = settingsWindows();
                return looks(seen);
            },
            60s);
    }

    QImage shot(const std::string& name) const {
        std::filesystem::create_directories(vidav::testing::paths::screenshots);
        const std::string path = std::string(vidav::testing::paths::screenshots) + "/" + name + ".png";
        desktop.run("import -window root " + path);
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }

    /// Takes the shot `name` once the window `id` shows what it draws rather than the desktop behind it: a
    /// mapped window is not yet a painted one, and a person looks at the painted one.
    void shotOnceDrawn(const std::string& name, const std::string& id) {
        int x = 0, y = 0, width = 0, height = 0;
        std::istringstream lines(desktop.run("xdotool getwindowgeometry --shell " + id).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            const int value = std::atoi(line.c_str() + equals + 1);
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                width = value;
            else if (key == "HEIGHT")
                height = value;
        }
        ASSERT_GT(width, 0) << id;
        // Low in the detail pane, away from the panel at the top of the screen.
        const int probeX = x + width * 3 / 4;
        const int probeY = y + height * 3 / 4;
        EXPECT_TRUE(testing::waitForLooking(
            [&] {
                const QImage image = shot(name);
                return !image.isNull() && image.pixel(probeX, probeY) != image.pixel(2, image.height() / 2);
            },
            30s))
            << name << ": the window shows nothing of its own";
    }

    /// The right edge of what the panel draws on `row`, found against the desktop's black-free background.
    static int panelRightEdge(const QImage& image, int row) {
        const QRgb desktopColour = image.pixel(2, image.height() / 2);
        int last = -1;
        for (int x = image.width() / 2; x < image.width(); ++x)
            if (image.pixel(x, row) != desktopColour)
                last = x;
        return last;
    }

    /// Points at the panel's band until the shot shows it as `looks` asks, then clicks the gear: the middle
    /// one of the three round buttons at the panel's right, 43 pixels in from its edge.
    void clickGear(const std::string& name, int edgeRow, const std::function<bool(const QImage&)>& looks) {
        desktop.run("xdotool mousemove 300 400");
        desktop.run("xdotool mousemove " + std::to_string(settingsScreenWidth / 2) + " 8");
        desktop.run("xdotool mousemove " + std::to_string(settingsScreenWidth / 2 + 1) + " 8");
        QImage image;
        int previousEdge = -2;
        // Until the panel has come to rest: the same right edge in two looks in a row.
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                image = shot(name);
                if (image.isNull())
                    return false;
                const int edge = panelRightEdge(image, edgeRow);
                const bool settled = edge == previousEdge;
                previousEdge = edge;
                return looks(image) && settled;
            },
            30s))
            << name;
        const int gearX = panelRightEdge(image, edgeRow) - 43;
        desktop.run("xdotool mousemove " + std::to_string(gearX) + " 12 click 1");
    }

    XvfbDisplay desktop{
        {.width = settingsScreenWidth, .height = settingsScreenHeight, .windowManager = true}};
    pid_t app = -1;
    std::vector<std::pair<std::string, std::string>> seen;
};

TEST_F(SettingsWindowEndToEnd, TheGearOpensOneWindowFrontsItAndOpensAFreshOneAfterAClose) {
    desktop.run("xsetroot -solid '#3a5f8a'");
    ASSERT_FALSE(testing::startPanel(desktop, app).empty());

    // The idle bar under the pointer widens for its reason and buttons; its gear opens the window on General.
    const int idleRight = panelRightEdge(shot("settings-e2e-idle"), 4);
    clickGear("settings-e2e-idle-hovered", 4,
              [&](const QImage& image) { return panelRightEdge(image, 4) > idleRight + 40; });
    ASSERT_TRUE(waitForWindows([](const auto& windows) {
        return windows.size() == 1 && windows[0].second == "General";
    })) << settingsWindows().size();
    const std::string first = seen[0].first;
    const std::string geometry = desktop.run("xwininfo -id " + first).value_or("");
    EXPECT_NE(geometry.find("Width: 640"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 680"), std::string::npos) << geometry;
    shotOnceDrawn("settings-e2e-opened", first);

    // A session from the real bridge: the expanded header's gear fronts the same window, no second one.
    for (const char* file : {"01-SessionStart.json", "02-UserPromptSubmit.json"}) {
        testing::BridgeChild child(
            {"--source", "claude"},
            testing::readFile(testing::sharedFixture(std::string("claude-code/bash-turn/") + file)));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
        EXPECT_EQ(child.exitStatus(), 0);
    }
    desktop.run("xdotool windowminimize " + first);
    ASSERT_TRUE(waitForWindows([](const auto& windows) { return windows.empty(); }));
    clickGear("settings-e2e-expanded", 30,
              [&](const QImage& image) { return panelRightEdge(image, 30) > 0; });
    ASSERT_TRUE(waitForWindows([](const auto& windows) { return windows.size() == 1; }));
    EXPECT_EQ(seen[0].first, first) << "the open window came to the front";
    shotOnceDrawn("settings-e2e-fronted", first);

    // Closed by the window manager, as its close button does; the gear then builds a new window on General.
    desktop.run("xdotool windowactivate --sync " + first + " key --clearmodifiers alt+F4");
    ASSERT_TRUE(waitForWindows([](const auto& windows) { return windows.empty(); }));
    EXPECT_NE(desktop.run("xwininfo -id " + first + " 2>&1").value_or("BadWindow").find("IsViewable"), 0u);
    clickGear("settings-e2e-reopen", 30, [&](const QImage& image) { return panelRightEdge(image, 30) > 0; });
    ASSERT_TRUE(waitForWindows(
        [](const auto& windows) { return windows.size() == 1 && windows[0].second == "General"; }));
    const std::string second = seen[0].first;
    EXPECT_NE(second, first) << "a fresh window";
    shotOnceDrawn("settings-e2e-reopened", second);
}

} // namespace
} // namespace vidav
