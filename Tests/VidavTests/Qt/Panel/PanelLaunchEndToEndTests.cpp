// The built application's first moments on a private X desktop with openbox and no compositor, as a person
// sees them: the top of the screen read back from the X server over and over while the application starts,
// from its launch until its panel has stood still for a while.
#include "../../HookServer/HookServerHarness.h"
#include "PanelDesktop.h"
#include "PrivatePulseAudio.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;
using LaunchClock = std::chrono::steady_clock;

/// The desktop's own colour, painted on the root window so that the panel's black shows against it.
constexpr std::uint32_t desktopGrey = 0x808080;
constexpr std::uint16_t bandHeight = 400;

/// What one look at the band showed.
struct Look {
    double atMs = 0;
    /// Pixels that are neither the desktop's grey nor pure black: something drawn on the panel.
    int drawnPixels = 0;
    int blackPixels = 0;
    /// The rows and columns the black pixels span.
    int blackTop = -1, blackBottom = -1, blackLeft = -1, blackRight = -1;

    bool operator==(const Look& other) const {
        return drawnPixels == other.drawnPixels && blackPixels == other.blackPixels &&
               blackTop == other.blackTop && blackBottom == other.blackBottom &&
               blackLeft == other.blackLeft && blackRight == other.blackRight;
    }
    /// The same panel outline: as much drawn or not, the black over the same rows and columns. The idle
    /// bar's mascot moves inside it once the panel stands.
    bool sameOutline(const Look& other) const {
        return (drawnPixels > 0) == (other.drawnPixels > 0) && blackTop == other.blackTop &&
               blackBottom == other.blackBottom && blackLeft == other.blackLeft &&
               blackRight == other.blackRight;
    }
    std::string text() const {
        std::ostringstream out;
        out << atMs << " ms: " << blackPixels << " black in " << blackLeft << "," << blackTop << " to "
            << blackRight << "," << blackBottom << "; " << drawnPixels << " drawn";
        return out.str();
    }
};

class ScreenTop {
public:
    explicit ScreenTop(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(connection_.get()) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        const std::uint32_t grey = desktopGrey;
        xcb_change_window_attributes(connection_.get(), root_, XCB_CW_BACK_PIXEL, &grey);
        xcb_clear_area(connection_.get(), 0, root_, 0, 0, 0, 0);
        xcb_flush(connection_.get());
    }
    bool ready() const { return root_ != 0; }

    Look look(double atMs) const {
        Look seen{.atMs = atMs};
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection_.get(),
                                xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0,
                                              width_, bandHeight, ~0u),
                                nullptr),
            &std::free);
        if (!reply)
            return seen;
        const std::uint8_t* data = xcb_get_image_data(reply.get());
        const int length = xcb_get_image_data_length(reply.get());
        for (int at = 0; at + 4 <= length; at += 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, data + at, sizeof pixel);
            pixel &= 0xFFFFFF;
            if (pixel == desktopGrey)
                continue;
            if (pixel != 0) {
                ++seen.drawnPixels;
                continue;
            }
            const int x = (at / 4) % width_;
            const int y = (at / 4) / width_;
            if (seen.blackPixels++ == 0) {
                seen.blackTop = seen.blackBottom = y;
                seen.blackLeft = seen.blackRight = x;
            }
            seen.blackTop = std::min(seen.blackTop, y);
            seen.blackBottom = std::max(seen.blackBottom, y);
            seen.blackLeft = std::min(seen.blackLeft, x);
            seen.blackRight = std::max(seen.blackRight, x);
        }
        return seen;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
    std::uint16_t width_ = 0;
};

/// The application started on `desktop` with a first run already seen, and every change of the screen's top
/// band from its launch until the panel has drawn and then kept its outline for two seconds (or a minute has
/// gone by); the application still runs.
std::vector<Look> launchAndWatch(XvfbDisplay& desktop, const ScreenTop& top,
                                 const std::vector<std::string>& command, pid_t& app) {
    const auto started = LaunchClock::now();
    const auto sinceStart = [&] {
        return std::chrono::duration<double, std::milli>(LaunchClock::now() - started).count();
    };
    ::vidav::testing::markFirstRunSeenInThisHome();
    app = desktop.startClient(command);
    if (app <= 0)
        return {};
    std::vector<Look> looks{top.look(0)};
    double lastChange = 0;
    while (sinceStart() < 60000 && !(looks.back().drawnPixels > 0 && sinceStart() - lastChange > 2000)) {
        const Look seen = top.look(sinceStart());
        if (!(seen == looks.back())) {
            if (!seen.sameOutline(looks.back()))
                lastChange = seen.atMs;
            looks.push_back(seen);
        }
    }
    return looks;
}

TEST(PanelLaunchEndToEndTests, NoBlackBoxShowsBeforeThePanelsFirstFrame) {
    XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    const ScreenTop top(desktop.name());
    ASSERT_TRUE(top.ready());
    pid_t app = -1;
    const std::vector<Look> looks =
        launchAndWatch(desktop, top, {"env", "QT_QPA_PLATFORM=xcb", vidav::testing::paths::app}, app);
    ASSERT_GT(app, 0);
    desktop.stopClient(app);
    std::string history;
    for (const Look& seen : looks)
        history += seen.text() + "\n";
    ASSERT_GT(looks.back().drawnPixels, 0) << "the panel never drew\n" << history;
    const Look& settled = looks.back();
    for (const Look& seen : looks) {
        SCOPED_TRACE(seen.text());
        // Black where nothing is drawn yet, or reaching past where the panel's own black lies.
        EXPECT_FALSE(seen.blackPixels > 0 && seen.drawnPixels == 0) << history;
        EXPECT_LE(seen.blackBottom, settled.blackBottom + 2) << history;
        if (seen.blackPixels > 0) {
            EXPECT_GE(seen.blackLeft, settled.blackLeft - 2) << history;
            EXPECT_LE(seen.blackRight, settled.blackRight + 2) << history;
        }
    }
}

TEST(PanelLaunchEndToEndTests, OnTheSoftwareSceneGraphTheStartLoadsNeitherQtsEffectsNorItsControls) {
    XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    const ScreenTop top(desktop.name());
    ASSERT_TRUE(top.ready());
    // Past the launch's peek at the list, which makes the chip row, the list and its cards.
    pid_t app = -1;
    const std::vector<Look> looks = launchAndWatch(
        desktop, top, {"env", "QT_QPA_PLATFORM=xcb", "LIBGL_ALWAYS_SOFTWARE=1", vidav::testing::paths::app},
        app);
    ASSERT_GT(app, 0);
    const Look& last = looks.back();
    std::ifstream mapsFile("/proc/" + std::to_string(app) + "/maps");
    const std::string maps((std::istreambuf_iterator<char>(mapsFile)), std::istreambuf_iterator<char>());
    desktop.stopClient(app);
    ASSERT_GT(last.drawnPixels, 0) << "the panel never drew";
    ASSERT_NE(maps.find("libQt6Quick.so"), std::string::npos) << "the application's map was not read";
    // What the software scene graph never draws, and what only a popup, a popover or a menu needs.
    for (const char* library : {"libqtgraphicaleffectsplugin", "libQt6ShaderTools", "libQt6QuickControls2",
                                "libqtlabsplatformplugin"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at start";
}

// A first launch shows the panel as soon as any other: the first-run window, built and drawn on the same main
// thread, opens only after the panel's first frame is on the screen.
TEST(PanelLaunchEndToEndTests, OnAFirstLaunchThePanelDrawsBeforeTheFirstRunWindowOpens) {
    testing::forgetEarlierRuns();
    XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    const ScreenTop top(desktop.name());
    ASSERT_TRUE(top.ready());
    const auto started = LaunchClock::now();
    const auto sinceStart = [&] {
        return std::chrono::duration<double, std::milli>(LaunchClock::now() - started).count();
    };
    const pid_t app = desktop.startClient({"env", "QT_QPA_PLATFORM=xcb", vidav::testing::paths::app});
    ASSERT_GT(app, 0);
    double panelDrawn = -1;
    double firstRunShown = -1;
    // The window is looked for first: a band that shows something while the window has not been seen yet is
    // the panel's, not the first-run window's.
    while (sinceStart() < 60000 && firstRunShown < 0) {
        const auto found = desktop.run("xdotool search --onlyvisible --name '^Connected agents' 2>/dev/null");
        if (found && !found->empty())
            firstRunShown = sinceStart();
        else if (panelDrawn < 0 && top.look(0).drawnPixels > 0)
            panelDrawn = sinceStart();
    }
    desktop.stopClient(app);
    ASSERT_GE(firstRunShown, 0) << "the first-run window never opened";
    EXPECT_GE(panelDrawn, 0) << "the first-run window opened before the panel drew, at " << firstRunShown
                             << " ms";
}

std::string mapsOf(pid_t app) {
    std::ifstream mapsFile("/proc/" + std::to_string(app) + "/maps");
    return {std::istreambuf_iterator<char>(mapsFile), std::istreambuf_iterator<char>()};
}

// Qt Multimedia and the sound server's and codecs' libraries are the sound module's, opened at the first
// sound: a start with sound on but no jingle loads none of them, and the first cue that plays loads them and
// sounds.
TEST(PanelLaunchEndToEndTests, TheStartLoadsNoSoundLibraryAndTheFirstCueLoadsThemAndPlays) {
    testing::PrivatePulseAudio pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/install-deps --test installs them)";
    ASSERT_TRUE(pulse.listening()) << pulse.log().toStdString();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    std::filesystem::create_directories(std::filesystem::path(config) / "vidav");
    testing::writeFile(std::filesystem::path(config) / "vidav/settings.json",
                       R"({"soundEnabled": true, "soundBoot": false, "soundSessionStart": true})");
    XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    const ScreenTop top(desktop.name());
    ASSERT_TRUE(top.ready());
    pid_t app = -1;
    const std::vector<Look> looks =
        launchAndWatch(desktop, top,
                       {"env", "QT_QPA_PLATFORM=xcb", "PULSE_SERVER=" + pulse.address().toStdString(),
                        vidav::testing::paths::app},
                       app);
    ASSERT_GT(app, 0);
    const std::string atStart = mapsOf(app);
    ASSERT_GT(looks.back().drawnPixels, 0) << "the panel never drew";
    ASSERT_NE(atStart.find("libQt6Quick.so"), std::string::npos) << "the application's map was not read";
    for (const char* library : {"vidav-sounds.so", "libQt6Multimedia", "libpulse", "libsndfile"})
        EXPECT_EQ(atStart.find(library), std::string::npos) << library << " is loaded at start";

    testing::BridgeChild hook({"--source", "claude"},
                              R"({"hook_event_name":"SessionStart","session_id":"first-cue","cwd":"/tmp",)"
                              R"("source":"startup"})");
    ASSERT_TRUE(testing::waitForLooking([&] { return hook.exited(); }, 30s));
    EXPECT_TRUE(pulse.streamOpened()) << "the session's start played nothing";
    const std::string afterCue = mapsOf(app);
    desktop.stopClient(app);
    for (const char* library : {"vidav-sounds.so", "libQt6Multimedia", "libpulse"})
        EXPECT_NE(afterCue.find(library), std::string::npos) << library << " is not loaded after the cue";
}

} // namespace
} // namespace vidav
