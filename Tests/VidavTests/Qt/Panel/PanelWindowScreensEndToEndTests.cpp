// The built application's panel on a desktop of two monitors side by side (Xorg's dummy card, openbox): the
// stored display choice picks the monitor it hangs from, and a monitor that goes or comes back moves it.
// The settings file is read once at start, so a choice is written before the application starts.
#include "PanelDesktop.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gtest/gtest.h>

#include <chrono>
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

constexpr auto kScreensLimit = 60s;
constexpr int kMonitorWidth = 1280;
// The panel, centred at the top of a 1280 px wide monitor, starts 330 px from its left edge.
constexpr int kCentredX = 330;

class PanelWindowScreensEndToEndTests : public ::testing::Test {
protected:
    PanelWindowScreensEndToEndTests() { forget(); }
    ~PanelWindowScreensEndToEndTests() override { forget(); }

    static void forget() { testing::forgetEarlierRuns(); }

    void writeSettings(const std::string& json) { testing::writeSettingsFile(json); }

    void start() {
        window = testing::startPanel(desktop, app);
        ASSERT_FALSE(window.empty()) << "the panel never came";
    }

    std::optional<WindowOrigin> origin() const { return testing::windowOrigin(desktop, window); }
    std::string facts() const { return panelFacts(desktop, window); }

    /// Waits until the panel's window is mapped: moved to another monitor, it may be mapped again a moment
    /// after it has its place.
    bool shown() const {
        return waitForLooking([&] { return facts().find("IsViewable") != std::string::npos; }, kScreensLimit);
    }

    /// Waits until the panel hangs from the top of the monitor whose left edge is `monitorLeft`.
    bool settlesOn(int monitorLeft) const {
        return waitForLooking(
            [&] {
                return origin() == WindowOrigin{monitorLeft + kCentredX, 0};
            },
            kScreensLimit);
    }

    XvfbDisplay desktop{
        {.width = kMonitorWidth, .height = 800, .windowManager = true, .twoMonitorsSideBySide = true}};
    pid_t app = -1;
    std::string window;
};

TEST_F(PanelWindowScreensEndToEndTests, TheDesktopHasTwoMonitorsSideBySide) {
    const std::string heads = desktop.run("xdpyinfo -ext XINERAMA").value_or("");
    EXPECT_NE(heads.find("head #0: 1280x800 @ 0,0"), std::string::npos) << heads;
    EXPECT_NE(heads.find("head #1: 1280x800 @ 1280,0"), std::string::npos) << heads;
    EXPECT_EQ(desktop.run("xrandr --listmonitors | head -1"), "Monitors: 2\n");
}

TEST_F(PanelWindowScreensEndToEndTests, TheStoredDisplayChoicePicksTheMonitor) {
    struct Case {
        const char* settings;
        int monitorLeft;
    };
    // "screen_<n>" counts the monitors from 0 in the order the desktop lists them; any other choice, or a
    // monitor that is not there, leaves it on the primary one (no window is active to draw it elsewhere).
    const Case cases[] = {
        {R"({"displayChoice": "screen_1"})", kMonitorWidth},
        {R"({"displayChoice": "screen_0"})", 0},
        {R"({"displayChoice": "auto"})", 0},
        {R"({"displayChoice": "main"})", 0},
        {R"({"displayChoice": "screen_2"})", 0},
        {"{}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        forget();
        writeSettings(c.settings);
        ASSERT_NO_FATAL_FAILURE(start());
        EXPECT_TRUE(settlesOn(c.monitorLeft)) << facts();
        desktop.stopClient(app);
    }
}

TEST_F(PanelWindowScreensEndToEndTests, ThePanelLeavesAMonitorThatGoesAndReturnsWhenItComesBack) {
    writeSettings(R"({"displayChoice": "screen_1"})");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(settlesOn(kMonitorWidth)) << facts();

    ASSERT_TRUE(desktop.run("xrandr --output DUMMY1 --off"));
    EXPECT_TRUE(settlesOn(0)) << "the chosen monitor went: the primary one hosts it\n" << facts();
    EXPECT_TRUE(shown()) << facts();

    ASSERT_TRUE(desktop.run("xrandr --output DUMMY1 --mode 1280x800 --right-of DUMMY0"));
    EXPECT_TRUE(settlesOn(kMonitorWidth)) << "the chosen monitor is back\n" << facts();
    EXPECT_TRUE(shown()) << facts();
    desktop.stopClient(app);
}

TEST_F(PanelWindowScreensEndToEndTests, OnAutoThePanelHopsToTheMonitorOfTheActiveWindow) {
    writeSettings(R"({"displayChoice": "auto"})");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(settlesOn(0)) << facts();

    // A terminal on the second monitor takes the focus: the panel follows it there on its next look.
    const pid_t xterm = desktop.startClient({"xterm", "-geometry", "80x20+1500+200"});
    ASSERT_GT(xterm, 0);
    ASSERT_TRUE(desktop.awaitDesktop([&] {
        return desktop.run("xdotool getactivewindow getwindowpid").value_or("") ==
               std::to_string(xterm) + "\n";
    })) << "the terminal is active";
    EXPECT_TRUE(settlesOn(kMonitorWidth)) << facts();
    EXPECT_TRUE(shown()) << facts();

    // Moved to the first monitor, it takes the panel back.
    ASSERT_TRUE(desktop.run("xdotool getactivewindow windowmove 200 200"));
    EXPECT_TRUE(settlesOn(0)) << facts();
    desktop.stopClient(xterm);
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
