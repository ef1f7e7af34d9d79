// The built application's panel as a person sees it on a private X desktop with a compositor, fed by the real
// bridge: idle, idle under the pointer, a session at work, a pinned session asking for the user, the list the
// pointer opens and the card of a finished turn. Each state is saved as a PNG and measured there.
#include "AccessibilityBus.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "ScreenImage.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Panel/ZidizeWidth.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <poll.h>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::XvfbDisplay;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;
/// The desktop's colour, so that the zidize's black shows against it.
const QColor desktopColour(0x3a, 0x5f, 0x8a);

/// The desktop's own colour, taken from the screen's left edge half way down, where nothing else draws.
QRgb desktopPixel(const QImage& shot) {
    return shot.pixel(2, shot.height() / 2);
}

bool isDesktop(const QImage& shot, QRgb pixel) {
    const QRgb desktop = desktopPixel(shot);
    return std::abs(qRed(pixel) - qRed(desktop)) < 6 && std::abs(qGreen(pixel) - qGreen(desktop)) < 6 &&
           std::abs(qBlue(pixel) - qBlue(desktop)) < 6;
}

/// What the screen shows of the panel: the columns at `row` that are not the desktop, and whether any of them
/// is not black (the zidize is black while collapsed, the gradient plate is not).
struct Row {
    int first = -1;
    int last = -1;
    int width() const { return first < 0 ? 0 : last - first + 1; }
};

Row drawnRow(const QImage& shot, int row) {
    Row result;
    for (int x = 0; x < shot.width(); ++x) {
        if (isDesktop(shot, shot.pixel(x, row)))
            continue;
        if (result.first < 0)
            result.first = x;
        result.last = x;
    }
    return result;
}

/// The lowest row under the top band that is not the desktop in the middle column: how far the panel hangs.
int drawnDepth(const QImage& shot) {
    int depth = 0;
    for (int y = 0; y < shot.height(); ++y)
        if (!isDesktop(shot, shot.pixel(shot.width() / 2, y)))
            depth = y + 1;
    return depth;
}

/// Whether amber of the needs-you glow shows under the band.
bool showsGlow(const QImage& shot, int fromRow, int toRow) {
    for (int y = fromRow; y < toRow && y < shot.height(); ++y)
        for (int x = shot.width() / 2 - 60; x < shot.width() / 2 + 60; ++x) {
            const QColor colour = QColor::fromRgb(shot.pixel(x, y));
            if (colour.red() > 150 && colour.green() > 80 && colour.blue() < 90)
                return true;
        }
    return false;
}

/// Whether a session row's text shows on the plate under the band (and under the list's chip row): light
/// grey letters, which neither the desktop, the plate nor the glow has.
bool showsSessionRow(const QImage& shot, int band) {
    int letters = 0;
    for (int y = band + 8; y < band + 140 && y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor colour = QColor::fromRgb(shot.pixel(x, y));
            const int lightest = std::max({colour.red(), colour.green(), colour.blue()});
            const int darkest = std::min({colour.red(), colour.green(), colour.blue()});
            if (darkest > 150 && lightest - darkest < 30)
                ++letters;
        }
    return letters >= 20;
}

class PanelViewEndToEnd : public ::testing::Test {
protected:
    PanelViewEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~PanelViewEndToEnd() override { ::unlink(SocketPath::path().c_str()); }

    void SetUp() override {
        fs::create_directories(vidav::testing::paths::screenshots);
        desktop.run("xsetroot -solid '" + desktopColour.name().toStdString() + "'");
        // The second session is pinned by the user: a pin orders the list, it does not ask for the user.
        const fs::path settings = FileSettingsBackend::standardPath();
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << R"({"pinnedSessions": "[\"claude|/home/dev/needs-you\"]"})";
        // Its tree on a bus of the test's own, so that a click goes where the item is, not where its
        // pixels were last seen.
        ASSERT_TRUE(accessibility.started());
        std::vector<std::string> command{"env", "QT_QPA_PLATFORM=xcb"};
        std::ranges::copy(accessibility.environment(), std::back_inserter(command));
        prepareHome();
        command.push_back(vidav::testing::paths::app);
        app = desktop.startClient(command);
    }

    /// A returning user's home: the first-run window was seen.
    virtual void prepareHome() { ::vidav::testing::markFirstRunSeenInThisHome(); }

    /// The whole screen now, also written to screenshots/<name>.png.
    QImage shot(const std::string& name) const {
        return testing::keptScreenImage(desktop,
                                        fs::path(vidav::testing::paths::screenshots) / (name + ".png"));
    }

    /// Waits until the screen shows what `looks` asks and the panel has come to rest (its outline the same
    /// in two looks in a row: the caret and the typing sweep move inside it), and saves that screen as
    /// `name`.
    QImage shotWhen(const std::string& name, const std::function<bool(const QImage&)>& looks) const {
        QImage image;
        std::pair<int, int> previous{-1, -1};
        const bool seen = testing::waitForLooking(
            [&] {
                image = shot(name);
                if (image.isNull())
                    return false;
                const std::pair<int, int> outline{drawnDepth(image), drawnRow(image, 4).width()};
                const bool settled = outline == previous;
                previous = outline;
                return looks(image) && settled;
            },
            30s);
        EXPECT_TRUE(seen) << name << " never looked as expected";
        return image;
    }

    /// Whether, over looks at `area` of the screen taken until one shows it, some pixel's `measure` rises and
    /// falls by more than `by`: something there moves, seen as a person would (kept as `name`).
    bool swings(const std::string& name, QRect area, const std::function<int(QRgb)>& measure, int by) const {
        QImage lowest;
        QImage highest;
        return testing::waitForLooking(
            [&] {
                const QImage band = shot(name).copy(area);
                if (band.isNull())
                    return false;
                if (lowest.isNull()) {
                    lowest = band;
                    highest = band;
                    return false;
                }
                for (int y = 0; y < band.height(); ++y)
                    for (int x = 0; x < band.width(); ++x) {
                        const int value = measure(band.pixel(x, y));
                        if (value < measure(lowest.pixel(x, y)))
                            lowest.setPixel(x, y, band.pixel(x, y));
                        if (value > measure(highest.pixel(x, y)))
                            highest.setPixel(x, y, band.pixel(x, y));
                        if (measure(highest.pixel(x, y)) - measure(lowest.pixel(x, y)) > by)
                            return true;
                    }
                return false;
            },
            30s);
    }

    void bridge(const std::string& payload) const {
        testing::BridgeChild child({"--source", "claude"}, payload);
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
        EXPECT_EQ(child.exitStatus(), 0);
    }

    void bridgeFixture(const std::string& file, const std::string& sessionId = {},
                       const std::string& cwd = {}) const {
        std::string payload = testing::readFile(testing::sharedFixture("claude-code/bash-turn/" + file));
        const auto replace = [&](const std::string& from, const std::string& to) {
            for (auto at = payload.find(from); at != std::string::npos;
                 at = payload.find(from, at + to.size()))
                payload.replace(at, from.size(), to);
        };
        if (!sessionId.empty())
            replace("4433de9e-3fd4-4ce7-a3e6-034553ca1efe", sessionId);
        if (!cwd.empty())
            replace("\"cwd\":\"/home/dev/project\"", "\"cwd\":\"" + cwd + "\"");
        bridge(payload);
    }

    void pointAt(int x, int y) const {
        desktop.run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    }

    /// The zidize's width by the panel's own rule, on this screen without a notch.
    static ZidizeWidthInputs screenInputs() {
        ZidizeWidthInputs in;
        in.notchW = ScreenDetector::notchWidth(screenWidth);
        in.notchHeight = ScreenDetector::fallbackBarHeight;
        in.screenWidth = screenWidth;
        return in;
    }

    // Outlives the desktop, so the application leaves the bus before the bus goes.
    testing::AccessibilityBus accessibility;
    XvfbDisplay desktop{
        {.width = screenWidth, .height = screenHeight, .windowManager = true, .compositor = true}};
    pid_t app = -1;
};

TEST_F(PanelViewEndToEnd, TheZidizeShowsEachStateOfTheBridgedSessions) {
    ASSERT_GT(app, 0);
    ZidizeWidthInputs idle = screenInputs();
    const int idleWidth = static_cast<int>(std::lround(ZidizeWidth::panelWidth(idle, std::nullopt)));
    idle.idleHovered = true;
    const int hoveredWidth = static_cast<int>(std::lround(ZidizeWidth::panelWidth(idle, std::nullopt)));

    // Idle: the slim black bar, as wide as the rule says, centred.
    const QImage idleShot = shotWhen("panel-idle", [&](const QImage& image) {
        return std::abs(drawnRow(image, 4).width() - idleWidth) <= 2;
    });
    const Row idleRow = drawnRow(idleShot, 4);
    EXPECT_NEAR(idleRow.width(), idleWidth, 2);
    EXPECT_NEAR((idleRow.first + idleRow.last) / 2.0, screenWidth / 2.0, 2) << "hangs from the top centre";
    EXPECT_EQ(QColor::fromRgb(idleShot.pixel(screenWidth / 2, 4)), QColor(Qt::black));

    // Under the pointer the idle bar widens for its reason and buttons.
    pointAt(screenWidth / 2, 6);
    const QImage hoveredShot = shotWhen("panel-idle-hovered", [&](const QImage& image) {
        return std::abs(drawnRow(image, 4).width() - hoveredWidth) <= 2;
    });
    EXPECT_NEAR(drawnRow(hoveredShot, 4).width(), hoveredWidth, 2);
    pointAt(screenWidth / 2, screenHeight - 10);
    shotWhen("panel-idle-left",
             [&](const QImage& image) { return std::abs(drawnRow(image, 4).width() - idleWidth) <= 2; });

    // A session at work: the compact row with the tool status grows past the idle bar.
    bridgeFixture("01-SessionStart.json");
    bridgeFixture("02-UserPromptSubmit.json");
    bridgeFixture("03-PreToolUse.json");
    ZidizeWidthInputs working = screenInputs();
    working.sessionsEmpty = false;
    working.activeSessionCount = 1;
    working.status = AgentActivity::working;
    const int workingWidth = static_cast<int>(std::lround(ZidizeWidth::panelWidth(working, std::nullopt)));
    // Waited for at the width checked below: the row springs out to it, and a loaded machine can show a
    // frame of the spring twice in a row.
    const QImage workingShot = shotWhen("panel-working", [&](const QImage& image) {
        return std::abs(drawnRow(image, 4).width() - workingWidth) <= 2;
    });
    EXPECT_NEAR(drawnRow(workingShot, 4).width(), workingWidth, 2);
    EXPECT_FALSE(showsGlow(workingShot, 21, 40)) << "nothing asks for the user yet";

    // The caret still blinks at a few frames a second: over a few looks one of its pixels goes from bright to
    // nearly black and back. The band over the tool label only lightens it by half of white, so only the
    // caret swings this far.
    const bool blinks = swings(
        "panel-working-blink", QRect(0, 0, screenWidth, 32), [](QRgb pixel) { return qRed(pixel); }, 140);
    EXPECT_TRUE(blinks) << "the writing caret never blinked";

    // The pinned session asks for the user's permission: the glow under the band.
    bridgeFixture("01-SessionStart.json", "needs-you-2", "/home/dev/needs-you");
    bridgeFixture("02-UserPromptSubmit.json", "needs-you-2", "/home/dev/needs-you");
    bridge(
        R"({"hook_event_name":"Notification","session_id":"needs-you-2","cwd":"/home/dev/needs-you",)"
        R"("notification_type":"permission_prompt","message":"Claude needs your permission to use Bash"})");
    shotWhen("panel-needs-you", [&](const QImage& image) { return showsGlow(image, 21, 40); });

    // The pointer on the band opens the session list on the gradient plate.
    pointAt(screenWidth / 2, 6);
    // The glow under the band gives way to the open list (whose needs-you plate has an amber edge of its
    // own where the glow was): the panel reaches far down the screen. Below its ears, which reach out past
    // the column at the top, the plate is as wide as the column: waited for at that width, which the plate
    // springs out to.
    working.surfaceCollapsed = false;
    working.activeSessionCount = 2;
    const int listWidth = static_cast<int>(std::lround(ZidizeWidth::panelWidth(working, std::nullopt)));
    const QImage listShot = shotWhen("panel-session-list", [&](const QImage& image) {
        return showsSessionRow(image, 25) && drawnDepth(image) > 100 &&
               std::abs(drawnRow(image, 30).width() - listWidth) <= 2;
    });
    EXPECT_NE(QColor::fromRgb(listShot.pixel(screenWidth / 2, 60)), QColor(Qt::black))
        << "the plate's gradient";
    EXPECT_NEAR(drawnRow(listShot, 30).width(), listWidth, 2);
    pointAt(screenWidth / 2, screenHeight - 10);
    shotWhen("panel-collapsed-again", [&](const QImage& image) { return drawnDepth(image) < 60; });

    // The turn ends: the card of the finished session.
    bridgeFixture("04-PostToolUse.json");
    bridgeFixture("05-Stop.json");
    shotWhen("panel-completion-card", [&](const QImage& image) { return showsSessionRow(image, 25); });

    // A click on the desktop away from the panel puts the card away.
    desktop.run("xdotool mousemove 100 " + std::to_string(screenHeight - 100) + " click 1");
    shotWhen("panel-completion-dismissed", [&](const QImage& image) { return drawnDepth(image) < 60; });
    desktop.stopClient(app);
}

/// The focus switch's knob in the header: the widest run of its light grey (#DEDEDE) in the top rows, as
/// (left, right, row); absent when none shows.
std::optional<std::tuple<int, int, int>> focusKnob(const QImage& shot) {
    std::optional<std::tuple<int, int, int>> widest;
    for (int y = 0; y < 40 && y < shot.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= shot.width(); ++x) {
            const QColor colour = x < shot.width() ? QColor::fromRgb(shot.pixel(x, y)) : QColor(Qt::black);
            const bool knob = colour.red() > 200 && colour.red() < 240 &&
                              std::abs(colour.red() - colour.green()) < 6 &&
                              std::abs(colour.red() - colour.blue()) < 6;
            if (knob && start < 0)
                start = x;
            if (!knob && start >= 0) {
                if (!widest || x - start > std::get<1>(*widest) - std::get<0>(*widest))
                    widest = std::make_tuple(start, x, y);
                start = -1;
            }
        }
    }
    if (widest && std::get<1>(*widest) - std::get<0>(*widest) < 10)
        return std::nullopt;
    return widest;
}

/// Whether the session list's focus lens is on in the settings file, as python's JSON tool reads it.
bool settingsFocusLens(const XvfbDisplay& desktop) {
    const auto text = desktop.run("python3 -m json.tool '" + FileSettingsBackend::standardPath().string() +
                                  "' | grep panelFocusLens");
    return text && text->find("true") != std::string::npos;
}

TEST_F(PanelViewEndToEnd, TheToolShimmersAndTheHeadersFocusSwitchWritesTheSetting) {
    ASSERT_GT(app, 0);
    const int idleWidth =
        static_cast<int>(std::lround(ZidizeWidth::panelWidth(screenInputs(), std::nullopt)));
    shotWhen("panel-tool-typing-idle",
             [&](const QImage& image) { return std::abs(drawnRow(image, 4).width() - idleWidth) <= 2; });
    bridgeFixture("01-SessionStart.json");
    bridgeFixture("02-UserPromptSubmit.json");
    bridgeFixture("03-PreToolUse.json");
    // The row grows to the working width over its animation (slowly on a loaded machine): where the label
    // stands is read once the row is as wide as the rule says, not at a frame of its spring.
    ZidizeWidthInputs atWork = screenInputs();
    atWork.sessionsEmpty = false;
    atWork.activeSessionCount = 1;
    atWork.status = AgentActivity::working;
    const int workingWidth = static_cast<int>(std::lround(ZidizeWidth::panelWidth(atWork, std::nullopt)));
    const QImage working = shotWhen("panel-tool-typing", [&](const QImage& image) {
        return std::abs(drawnRow(image, 4).width() - workingWidth) <= 2;
    });
    const Row row = drawnRow(working, 4);

    // The band sweeps across "Bash", right of the mascot and the project's name: over a few looks a pixel
    // there brightens past the label's own ink (the band's shoulders add a third of white to it) and falls
    // back. The mascot, which moves too, stays left of the area.
    const int middleLeft = row.first + row.width() / 8;
    const int middleRight = row.last - row.width() / 4;
    const bool sweeps = swings(
        "panel-tool-typing-sweep", QRect(middleLeft, 0, middleRight - middleLeft, 30),
        [](QRgb pixel) { return QColor::fromRgb(pixel).lightness(); }, 25);
    EXPECT_TRUE(sweeps) << "the tool label never shimmered";

    // The pointer opens the list; the header shows the focus switch, off as never written.
    // The header can still shift after the list's outline settles (its count and buttons come in), so the
    // knob is clicked only once it stays put between two looks at the switch's size.
    pointAt(screenWidth / 2, 6);
    std::optional<std::tuple<int, int, int>> lastKnob;
    const QImage header = shotWhen("panel-header-focus-switch", [&](const QImage& image) {
        const auto seen = focusKnob(image);
        // The tool label's sweeping band is a light grey too, but wider and never still.
        // Waited for at the size checked below: a knob still scaling in can hold still for two looks.
        const bool still =
            seen && seen == lastKnob && std::abs(std::get<1>(*seen) - std::get<0>(*seen) - 21 * 0.8) <= 2.5;
        lastKnob = seen;
        return still;
    });
    const auto knob = focusKnob(header);
    ASSERT_TRUE(knob);
    EXPECT_FALSE(settingsFocusLens(desktop));
    const auto [left, right, y] = *knob;
    EXPECT_NEAR(right - left, 21 * 0.8, 2.5) << "the knob at the switch's 0.8 scale";

    // A click on it writes the setting; the track turns the working green and the knob goes right. Under
    // load the header can still be moving when the pixels above came to rest: the click goes to the centre
    // of the switch as the accessibility tree places it, once it has stayed there a quarter of a second.
    const auto focusSwitch = accessibility.restingNode(app, [](const testing::AccessibleNode& node) {
        return node.role == "check box" && node.name == "Focus";
    });
    ASSERT_TRUE(focusSwitch) << "the header's focus switch never came to rest";
    desktop.run("xdotool mousemove " + std::to_string(focusSwitch->x + focusSwitch->width / 2) + " " +
                std::to_string(focusSwitch->y + focusSwitch->height / 2) + " click 1");
    EXPECT_TRUE(testing::waitForLooking([&] { return settingsFocusLens(desktop); }, 30s))
        << "panelFocusLens never became true in settings.json";
    // Whether the track beside the knob, on the knob's row, shows the working green.
    const auto greenTrack = [&](const QImage& image, const std::tuple<int, int, int>& at) {
        for (int x = left - 4; x < std::get<1>(at) + 4; ++x) {
            const QColor colour = QColor::fromRgb(image.pixel(x, std::get<2>(at)));
            if (colour.green() > 150 && colour.green() > colour.red() + 60)
                return true;
        }
        return false;
    };
    // Waited for with the knob at the right and the track green, not at a frame of the flip.
    const QImage flipped = shotWhen("panel-header-focus-switch-on", [&](const QImage& image) {
        const auto moved = focusKnob(image);
        return moved && std::get<0>(*moved) > left + 5 && greenTrack(image, *moved);
    });
    const auto on = focusKnob(flipped);
    ASSERT_TRUE(on);
    EXPECT_TRUE(greenTrack(flipped, *on)) << "the track is the working green";
    pointAt(screenWidth / 2, screenHeight - 10);
    desktop.stopClient(app);
}

/// Where the compact row's text ends: from the first light column right of `from` (the mascot's edge), the
/// last light column before a gap of 30 dark ones, on the band's rows. The session count, alone at the far
/// end of the row, lies past such a gap.
int rowTextEnd(const QImage& shot, int from, int to, int bandHeight) {
    const auto lit = [&](int x) {
        for (int y = 2; y < bandHeight - 2; ++y)
            if (QColor::fromRgb(shot.pixel(x, y)).lightness() > 110)
                return true;
        return false;
    };
    int end = -1;
    for (int x = from; x < to; ++x) {
        if (!lit(x))
            continue;
        if (end >= 0 && x - end > 30)
            break;
        end = x;
    }
    return end;
}

/// A first launch: the first-run window opens over a fresh home with Claude Code and Codex, and the user
/// switches Codex and the status line's usage on there before closing it.
class PanelViewAfterFirstRun : public PanelViewEndToEnd {
protected:
    void prepareHome() override {
        const fs::path home = std::getenv("HOME");
        fs::create_directories(home / ".claude");
        std::ofstream(home / ".claude/settings.json") << "{}\n";
        fs::create_directories(home / ".codex");
    }

    /// Clicks the node `keep` finds once it has come to rest, as a person would.
    bool clickResting(const std::function<bool(const testing::AccessibleNode&)>& keep) const {
        const auto node = accessibility.restingNode(app, keep);
        if (!node)
            return false;
        desktop.run("xdotool mousemove " + std::to_string(node->x + node->width / 2) + " " +
                    std::to_string(node->y + node->height / 2) + " click 1");
        return true;
    }

    /// Switches Codex and the status line's usage on in the first-run window and closes it with "Got it".
    void passFirstRunWindow() const {
        const auto switchNamed = [](const std::string& start) {
            return [start](const testing::AccessibleNode& node) {
                return node.showing && node.name.starts_with(start) && node.name.ends_with(" · Enable");
            };
        };
        ASSERT_TRUE(clickResting(switchNamed("Codex"))) << "the first-run window's Codex switch never showed";
        ASSERT_TRUE(clickResting(switchNamed("Read usage from Claude Code's status line")));
        ASSERT_TRUE(clickResting([](const testing::AccessibleNode& node) {
            return node.showing && node.role == "push button" && node.name == "Got it";
        }));
        EXPECT_TRUE(testing::waitForLooking(
            [&] {
                return desktop.run("xdotool search --name '^Connected agents' | wc -l").value_or("") == "0\n";
            },
            30s))
            << "the first-run window stayed";
        const std::string settings = testing::readFile(FileSettingsBackend::standardPath());
        const auto key = settings.find("\"usageBridgeEnabled\"");
        ASSERT_NE(key, std::string::npos) << settings;
        EXPECT_EQ(settings.substr(settings.find_first_not_of(" :", key + 20), 4), "true") << settings;
    }
};

TEST_F(PanelViewAfterFirstRun, TheWingShowsAWorkingSessionsToolDescriptionAfterTheFirstRunWindow) {
    ASSERT_GT(app, 0);
    ASSERT_NO_FATAL_FAILURE(passFirstRunWindow());

    // A tool with no description, then the next one with one: the row's text reaches further right by the
    // description, which the wing has ample room for on this screen.
    bridgeFixture("01-SessionStart.json", {}, "/home/dev/api-server");
    bridgeFixture("02-UserPromptSubmit.json", {}, "/home/dev/api-server");
    ZidizeWidthInputs working = screenInputs();
    working.sessionsEmpty = false;
    working.activeSessionCount = 1;
    working.status = AgentActivity::working;
    const int workingWidth = static_cast<int>(std::lround(ZidizeWidth::panelWidth(working, std::nullopt)));
    const int band = static_cast<int>(ScreenDetector::fallbackBarHeight);
    bridge(R"({"hook_event_name":"PreToolUse","session_id":"4433de9e-3fd4-4ce7-a3e6-034553ca1efe",)"
           R"("cwd":"/home/dev/api-server","tool_name":"Bash","tool_use_id":"toolu_first",)"
           R"("tool_input":{"command":"make"}})");
    int bare = -1;
    const QImage withoutDescription = shotWhen("panel-first-run-wing-tool", [&](const QImage& image) {
        const Row row = drawnRow(image, 4);
        if (std::abs(row.width() - workingWidth) > 2)
            return false;
        bare = rowTextEnd(image, row.first + 40, row.last, band);
        return bare > row.first + 40;
    });
    ASSERT_GT(bare, 0);
    bridge(R"({"hook_event_name":"PreToolUse","session_id":"4433de9e-3fd4-4ce7-a3e6-034553ca1efe",)"
           R"("cwd":"/home/dev/api-server","tool_name":"Bash","tool_use_id":"toolu_second",)"
           R"("tool_input":{"command":"make test","description":"Running the unit tests"}})");
    int described = -1;
    shotWhen("panel-first-run-wing-description", [&](const QImage& image) {
        const Row row = drawnRow(image, 4);
        described = rowTextEnd(image, row.first + 40, row.last, band);
        return described > bare + 60;
    });
    EXPECT_GT(described, bare + 60) << "the wing shows no description right of the tool";
    desktop.stopClient(app);
}

/// The last column of the tool's name in the compact row: its accent for a shell tool is green, which
/// neither the mascot, the caret nor the grey texts have. -1 when none shows.
int toolLabelEnd(const QImage& shot, int from, int to, int bandHeight) {
    int end = -1;
    for (int x = from; x < to; ++x)
        for (int y = 2; y < bandHeight - 2; ++y) {
            const QColor colour = QColor::fromRgb(shot.pixel(x, y));
            if (colour.green() > 150 && colour.green() > colour.red() + 50 &&
                colour.green() > colour.blue() + 30)
                end = x;
        }
    return end;
}

/// Where the text that follows the tool's name ends: light columns from `from` on, words apart by a space
/// at most; the session count far right lies past a wider gap.
int textAfter(const QImage& shot, int from, int to, int bandHeight) {
    int end = from;
    for (int x = from + 1; x < to && x - end <= 15; ++x)
        for (int y = 2; y < bandHeight - 2; ++y)
            if (QColor::fromRgb(shot.pixel(x, y)).lightness() > 110) {
                end = x;
                break;
            }
    return end;
}

/// The user's own Claude Code in a terminal, from npm, against the loopback model stand-in: someone who has
/// used it before (onboarding seen, the folder trusted, the key approved).
class PanelViewAfterFirstRunWithClaudeCode : public PanelViewAfterFirstRun {
protected:
    void prepareHome() override {
        PanelViewAfterFirstRun::prepareHome();
        fs::create_directories(work);
        // Claude Code records an approved key by its last 20 characters.
        std::ofstream(home() / ".claude.json")
            << JSONValue{{"hasCompletedOnboarding", true},
                         {"lastOnboardingVersion", "2.1.348"},
                         {"customApiKeyResponses",
                          JSONValue{{"approved", JSONValue::array({apiKey.substr(apiKey.size() - 20)})},
                                    {"rejected", JSONValue::array()}}},
                         {"projects", JSONValue{{fs::canonical(work).string(),
                                                 JSONValue{{"hasTrustDialogAccepted", true},
                                                           {"hasCompletedProjectOnboarding", true}}}}}}
                   .dump();
    }

    /// Claude Code at its prompt in a tmux pane, its one shell step running until the test lets it end (a
    /// file "released" in the working folder), so the wing is read while the tool works.
    void startClaudeCode() {
        std::string failure;
        const auto peer = testing::npmPeer("claude-code-2.1.348", "@anthropic-ai/claude-code@2.1.348",
                                           claudeRelease, failure);
        ASSERT_TRUE(peer) << failure;
        const std::uint16_t port = testing::freeLoopbackPort();
        ASSERT_NE(port, 0);
        model = std::make_unique<testing::PeerProcess>(
            std::vector<std::string>{
                "/usr/bin/python3",
                (fs::path(testing::paths::ownFixtures) / "peers/mock_anthropic.py").string(),
                std::to_string(port)},
            std::vector<std::string>{
                "MOCK_COMMAND=until [ -e released ]; do sleep 0.1; done; echo hello-from-mock"},
            home() / "model.log");
        ASSERT_TRUE(testing::awaitConnections(port)) << testing::readFile(home() / "model.log");
        ASSERT_TRUE(tmux.run({"resize-window", "-t", "work:1", "-x", "160", "-y", "50"}));
        const std::string session =
            "cd '" + work.string() + "' && exec env HOME='" + home().string() + "' VIDAV_SOCKET_PATH='" +
            SocketPath::path() + "' ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(port) +
            " ANTHROPIC_API_KEY=" + apiKey +
            " DISABLE_TELEMETRY=1 DISABLE_AUTOUPDATER=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 '" +
            (*peer / claudeRelease).string() + "' --permission-mode acceptEdits --allowedTools Bash";
        ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", pane, session}));
        ASSERT_TRUE(
            testing::waitForLooking([&] { return screen().find("accept edits") != std::string::npos; }, 90s))
            << screen();
    }

    static fs::path home() { return std::getenv("HOME"); }
    std::string screen() const { return tmux.run({"capture-pane", "-p", "-t", pane}).value_or(""); }

    static constexpr const char* claudeRelease = "node_modules/@anthropic-ai/claude-code/bin/claude.exe";
    static constexpr const char* pane = "work:1.1";
    const std::string apiKey = "sk-ant-first-run-wing";
    const fs::path work = home() / "src/api-server";
    std::unique_ptr<testing::PeerProcess> model;
    testing::PrivateTmux tmux;
};

TEST_F(PanelViewAfterFirstRunWithClaudeCode, TheWingShowsTheDescriptionOfTheRealClaudeCodesRunningTool) {
    ASSERT_GT(app, 0);
    ASSERT_NO_FATAL_FAILURE(passFirstRunWindow());
    // Started with the hooks and the status line in its settings, so its terminal UI runs the status line.
    ASSERT_NO_FATAL_FAILURE(startClaudeCode());

    // The prompt is typed until the input shows it, then sent until Claude Code runs the step.
    const std::string prompt = "please run the check";
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (screen().find(prompt) != std::string::npos)
                return true;
            (void)tmux.run({"send-keys", "-t", pane, "-l", prompt});
            return testing::waitForLooking([&] { return screen().find(prompt) != std::string::npos; }, 3s);
        },
        60s))
        << screen();
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (screen().find("hello-from-mock") != std::string::npos)
                return true;
            (void)tmux.run({"send-keys", "-t", pane, "Enter"});
            return testing::waitForLooking(
                [&] { return screen().find("hello-from-mock") != std::string::npos; }, 5s);
        },
        90s))
        << screen();

    // The wing names the session and its tool, then the tool's description right after the tool.
    const int band = static_cast<int>(ScreenDetector::fallbackBarHeight);
    int tool = -1;
    int described = -1;
    shotWhen("panel-first-run-real-claude-wing", [&](const QImage& image) {
        const Row row = drawnRow(image, 4);
        tool = toolLabelEnd(image, row.first + 40, row.last, band);
        described = tool < 0 ? -1 : textAfter(image, tool, row.last, band);
        return tool > 0 && described > tool + 60;
    });
    EXPECT_GT(tool, 0) << "the wing shows no tool\n" << screen();
    EXPECT_GT(described, tool + 60) << "the wing shows no description right of the tool";

    std::ofstream(work / "released") << "";
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return screen().find("Done: the command ran.") != std::string::npos; }, 60s))
        << screen();
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
