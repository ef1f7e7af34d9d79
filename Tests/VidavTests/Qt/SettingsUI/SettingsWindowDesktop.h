// The built application on a private desktop with a window manager, for the settings window's end-to-end
// tests: its ordinary windows listed with xdotool, xprop and xwininfo, screenshots of the whole screen, and
// the panel's gear found and clicked as a person would.
#pragma once

#include "ScreenImage.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {

inline constexpr int settingsScreenWidth = 1280;
inline constexpr int settingsScreenHeight = 800;

class SettingsWindowDesktop : public ::testing::Test {
protected:
    /// One monitor unless `options` ask for more; the helpers' shots then show the first, primary one.
    explicit SettingsWindowDesktop(XvfbDisplay::Options options = {.width = settingsScreenWidth,
                                                                   .height = settingsScreenHeight,
                                                                   .windowManager = true})
        : desktop(options) {
        testing::forgetEarlierRuns();
    }
    ~SettingsWindowDesktop() override {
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
    using WindowsLook = std::function<bool(const std::vector<std::pair<std::string, std::string>>&)>;
    bool waitForWindows(const WindowsLook& looks,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return testing::waitForLooking(
            [&] {
                seen = settingsWindows();
                return looks(seen);
            },
            limit);
    }

    QImage shot(const std::string& name) const {
        std::filesystem::create_directories(vidav::testing::paths::screenshots);
        // The panel and the window open on the first monitor, at the desktop's top left.
        return keptScreenImage(desktop,
                               std::filesystem::path(vidav::testing::paths::screenshots) / (name + ".png"))
            .copy(0, 0, settingsScreenWidth, settingsScreenHeight);
    }

    /// Starts the application and opens the settings window from the idle bar's gear, which the pointer
    /// widens for its reason and buttons; the shots are named `prefix` "-idle" and "-idle-hovered", and
    /// `seen` holds the one window, on General.
    void openFromIdleGear(const std::string& prefix) {
        desktop.run("xsetroot -solid '#3a5f8a'");
        ASSERT_FALSE(testing::startPanel(desktop, app).empty());
        ASSERT_NO_FATAL_FAILURE(clickIdleGear(prefix));
    }

    /// Starts the application with `environment` added to its own (a private bus, a sound server) and opens
    /// the settings window from the idle bar's gear, as `openFromIdleGear` does; `settingsWindow` is then its
    /// window.
    void openFromIdleGearWith(const std::vector<std::string>& environment, const std::string& prefix) {
        desktop.run("xsetroot -solid '#3a5f8a'");
        std::vector<std::string> command{"env", "QT_QPA_PLATFORM=xcb"};
        command.insert(command.end(), environment.begin(), environment.end());
        ::vidav::testing::markFirstRunSeenInThisHome();
        command.push_back(testing::paths::app);
        app = desktop.startClient(command);
        ASSERT_GT(app, 0);
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                const std::string window = testing::panelWindow(desktop, app);
                return !window.empty() &&
                       testing::panelFacts(desktop, window).find("IsViewable") != std::string::npos;
            },
            std::chrono::seconds(120)));
        ASSERT_NO_FATAL_FAILURE(clickIdleGear(prefix));
        settingsWindow = seen[0].first;
    }

    /// Opens the settings window from the gear of the idle bar the application shows, once that bar is
    /// drawn: a mapped panel is not yet a painted one, and a bar measured before it is painted would take
    /// the first black frame of the widening panel for the widened one. A panel that starts with cards
    /// (kept from an earlier run) opens its list for a moment after the launch: the bar is measured only
    /// with nothing drawn below it, else the open list's edge is taken for the bar's and the hovered panel
    /// never widens past it. The pointer leaves the band first, since resting there holds that list open.
    void clickIdleGear(const std::string& prefix) {
        desktop.run("xdotool mousemove 300 400");
        int idleRight = -1;
        int previous = -2;
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                const QImage image = shot(prefix + "-idle");
                if (image.isNull())
                    return false;
                const int edge = panelRightEdge(image, 4);
                const bool settled = edge == previous;
                previous = edge;
                idleRight = edge;
                const bool barOnly = image.pixel(image.width() / 2, 40) == image.pixel(2, image.height() / 2);
                return settled && barOnly && edge > image.width() / 2 &&
                       panelDrawsIn(image, QRect(0, 0, edge, 24));
            },
            std::chrono::seconds(60)))
            << "the idle bar was never drawn";
        ASSERT_TRUE(clickGearUntil(
            prefix + "-idle-hovered", 4,
            [&](const QImage& image) { return panelRightEdge(image, 4) > idleRight + 40; },
            [](const auto& windows) { return windows.size() == 1 && windows[0].second == "General"; }))
            << settingsWindows().size();
    }

    /// Where the window `id` is on the screen; empty when xdotool does not know it.
    QRect windowGeometry(const std::string& id) const {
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
        return QRect(x, y, width, height);
    }

    /// Takes the shot `name` once the window `id` shows what it draws rather than the desktop behind it: a
    /// mapped window is not yet a painted one, and a person looks at the painted one.
    void shotOnceDrawn(const std::string& name, const std::string& id) {
        ASSERT_GT(windowGeometry(id).width(), 0) << id;
        EXPECT_TRUE(testing::waitForLooking(
            [&] {
                // Read again at each look: a window the window manager is still bringing back from the
                // task bar is not yet where it will show.
                const QRect window = windowGeometry(id);
                // Low in the detail pane, away from the panel at the top of the screen.
                const int probeX = window.x() + window.width() * 3 / 4;
                const int probeY = window.y() + window.height() * 3 / 4;
                const QImage image = shot(name);
                return !image.isNull() && image.valid(probeX, probeY) &&
                       image.pixel(probeX, probeY) != image.pixel(2, image.height() / 2);
            },
            std::chrono::seconds(30)))
            << name << ": the window shows nothing of its own";
    }

    /// A click of the first button at `point`. xdotool pauses after a click for one that may follow (a
    /// tenth of a second unless told); none follows here.
    void clickAt(QPoint point) const {
        desktop.run("xdotool mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) +
                    " click --delay 0 1");
    }

    /// The settings window's title names the page shown.
    std::string titleOf(const std::string& id) const {
        std::string title = desktop.run("xdotool getwindowname " + id).value_or("");
        while (!title.empty() && (title.back() == '\n' || title.back() == ' '))
            title.pop_back();
        return title;
    }

    /// Opens the page titled `title` from the sidebar of the window `id`, as a person looks down its rows:
    /// each row by its icon, clicked until the title says so; a click on another page's row changes the
    /// title, so the next row follows once it has. Should the icons not be found, or a click be lost, the
    /// rows are met by position instead (rows are 32 pixels high, so every 16 pixels meets each one).
    bool openPage(const std::string& id, const std::string& title) {
        const QRect window = windowGeometry(id);
        const int top = window.y() + 50;
        const int bottom = window.bottom() - 60;
        const auto opens = [&](int y, std::chrono::milliseconds limit) {
            const std::string before = titleOf(id);
            clickAt(QPoint(window.x() + 100, y));
            (void)testing::waitForLooking([&] { return titleOf(id) != before; }, limit);
            return titleOf(id) == title;
        };
        if (titleOf(id) == title)
            return true;
        // A window just opened may not be painted yet: its rows show once it is.
        std::vector<int> rows;
        (void)testing::waitForLooking(
            [&] {
                rows = sidebarRows(shot("sidebar-rows"), window, top, bottom);
                return rows.size() > 1;
            },
            std::chrono::seconds(10));
        // A page that takes long to build (Agents) holds the window's thread a while, and its title comes
        // late: a row clicked before it has come would open its own page after the one sought.
        for (const int y : rows)
            if (opens(y, std::chrono::seconds(30)))
                return true;
        // Here a click may meet the gap between two rows or the row of the page shown, and change nothing.
        for (int y = top; y < bottom; y += 16)
            if (opens(y, std::chrono::milliseconds(1500)))
                return true;
        return false;
    }

    /// The middles of the sidebar's rows between `top` and `bottom`, found by the icon each row starts with:
    /// the runs of pixels in the icons' column that differ from the sidebar's own colour there. The row of
    /// the page shown, marked by its lighter band right of its name, is left out: a click there changes
    /// nothing.
    static std::vector<int> sidebarRows(const QImage& image, const QRect& window, int top, int bottom) {
        std::vector<int> rows;
        const int icons = window.x() + 24;
        const int band = window.x() + 170;
        if (image.isNull() || band >= image.width() || bottom >= image.height())
            return rows;
        // Whether the pixel at (`x`, `y`) differs from the colour the column `x` shows most.
        std::map<int, QColor> backgrounds;
        const auto differs = [&](int x, int y) {
            if (!backgrounds.contains(x)) {
                std::map<QRgb, int> counts;
                for (int at = top; at < bottom; ++at)
                    ++counts[image.pixel(x, at)];
                backgrounds[x] =
                    QColor(std::ranges::max_element(counts, {}, &std::pair<const QRgb, int>::second)->first);
            }
            const QColor& background = backgrounds[x];
            const QColor seen(image.pixel(x, y));
            return std::abs(seen.red() - background.red()) + std::abs(seen.green() - background.green()) +
                       std::abs(seen.blue() - background.blue()) >
                   40;
        };
        for (int y = top; y < bottom;) {
            if (!differs(icons, y)) {
                ++y;
                continue;
            }
            const int start = y;
            while (y < bottom && differs(icons, y))
                ++y;
            const int middle = (start + y) / 2;
            // An icon is some pixels high; a stray pixel of a border is not a row.
            if (y - start >= 6 && !differs(band, middle))
                rows.push_back(middle);
        }
        return rows;
    }

    /// The places in `area` drawn within `tolerance` of `colour` (per channel), top to bottom: the pixels
    /// that match, grouped into bands of lines with no more than four unmatched lines between, each band's
    /// centre. How a person finds the blue links or the red button on a page.
    static std::vector<QPoint> findColour(const QImage& image, const QRect& area, QColor colour,
                                          int tolerance = 24) {
        std::vector<QPoint> spots;
        long sumX = 0, sumY = 0, count = 0;
        int lastLine = -100;
        const auto close = [&] {
            if (count >= 3)
                spots.emplace_back(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
            sumX = sumY = count = 0;
        };
        const QRect inside = area.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor seen(image.pixel(x, y));
                if (std::abs(seen.red() - colour.red()) > tolerance ||
                    std::abs(seen.green() - colour.green()) > tolerance ||
                    std::abs(seen.blue() - colour.blue()) > tolerance)
                    continue;
                if (y - lastLine > 5)
                    close();
                lastLine = y;
                sumX += x;
                sumY += y;
                ++count;
            }
        close();
        return spots;
    }

    /// Whether `area` of `image` shows something the panel drew (its mascot, a text, a button): a pixel that
    /// is neither the black of a window not yet painted nor the desktop.
    static bool panelDrawsIn(const QImage& image, const QRect& area) {
        const QRgb desktopColour = image.pixel(2, image.height() / 2);
        const QRect inside = area.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor seen(image.pixel(x, y));
                if (seen.rgb() != desktopColour && seen.red() + seen.green() + seen.blue() > 60)
                    return true;
            }
        return false;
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
    /// one of the three round buttons at the panel's right, `gearInset` pixels in from its edge.
    static constexpr int gearInset = 43;
    void clickGear(const std::string& name, int edgeRow, const std::function<bool(const QImage&)>& looks) {
        const auto enterBand = [&] {
            desktop.run("xdotool mousemove 300 400");
            desktop.run("xdotool mousemove " + std::to_string(settingsScreenWidth / 2) + " 8");
            desktop.run("xdotool mousemove " + std::to_string(settingsScreenWidth / 2 + 1) + " 8");
            return std::chrono::steady_clock::now();
        };
        auto entered = enterBand();
        QImage image;
        int previousEdge = -2;
        // Until the panel has come to rest: the same right edge in two looks in a row. A pointer that came
        // while the panel could not yet notice it (its view still being built) rests there unnoticed, so
        // it leaves and comes back when resting has not opened the panel for a while.
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                image = shot(name);
                if (image.isNull())
                    return false;
                const int edge = panelRightEdge(image, edgeRow);
                const bool settled = edge == previousEdge;
                previousEdge = edge;
                // The gear's button where the click goes: the panel is drawn, not only mapped.
                if (looks(image))
                    return settled && panelDrawsIn(image, QRect(edge - gearInset - 7, 5, 15, 15));
                if (std::chrono::steady_clock::now() - entered > std::chrono::seconds(3))
                    entered = enterBand();
                return false;
            },
            std::chrono::seconds(30)))
            << name;
        const int gearX = panelRightEdge(image, edgeRow) - gearInset;
        desktop.run("xdotool mousemove " + std::to_string(gearX) + " 12 click --delay 0 1");
    }

    /// Clicks the gear as `clickGear` does until the windows look as `windowsLook` asks, three times at
    /// most: on a loaded desktop the panel can still be moving when two looks agree, so the click misses
    /// the gear, and a person would click again. A click that lands on an open window's gear only fronts it.
    bool clickGearUntil(const std::string& name, int edgeRow, const std::function<bool(const QImage&)>& looks,
                        const WindowsLook& windowsLook) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            clickGear(name, edgeRow, looks);
            if (::testing::Test::HasFatalFailure())
                return false;
            if (waitForWindows(windowsLook, std::chrono::seconds(20)))
                return true;
        }
        return false;
    }

    XvfbDisplay desktop;
    pid_t app = -1;
    std::vector<std::pair<std::string, std::string>> seen;
    /// The settings window `openFromIdleGearWith` opened.
    std::string settingsWindow;
};

} // namespace vidav::testing
