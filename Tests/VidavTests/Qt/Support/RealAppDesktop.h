// The built application on a private X desktop with a window manager and a compositor, its accessibility tree
// on a private bus and whole-screen shots: what the tests of the real application's views share.
#pragma once

#include "AccessibilityBus.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav::testing {

class RealAppDesktop : public ::testing::Test {
protected:
    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 800;

    RealAppDesktop() { ::unlink(SocketPath::path().c_str()); }
    ~RealAppDesktop() override { ::unlink(SocketPath::path().c_str()); }

    /// Starts the application with its asks opening whatever window is in front.
    void SetUp() override {
        std::filesystem::create_directories(paths::screenshots);
        const std::filesystem::path settings = FileSettingsBackend::standardPath();
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << settingsJson;
        ASSERT_TRUE(accessibility.started());
        launch();
    }

    /// Stops the application and starts it again on the same files.
    void restart() {
        desktop.stopClient(app);
        ::unlink(SocketPath::path().c_str());
        launch();
    }

    /// The settings file as Python's json.tool prints it.
    std::string storedSettings() const {
        return desktop.run("python3 -m json.tool '" + FileSettingsBackend::standardPath().string() + "'")
            .value_or("");
    }

    /// The whole screen, kept as screenshots/<name>.png.
    QImage shot(const std::string& name) const {
        const std::string path = std::string(paths::screenshots) + "/" + name + ".png";
        desktop.run("import -window root " + path);
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }

    /// Whether the screen at (`x`, `y`) shows the desktop's grey rather than the panel's black: the panel is
    /// not over that place, its closing included.
    bool desktopShowsAt(int x, int y) const {
        const auto pixel = desktop.run("import -window root -crop 1x1+" + std::to_string(x) + "+" +
                                       std::to_string(y) + " -depth 8 txt:-");
        // "0,0: (128,128,128)  #808080  grey50" after a comment line that starts with "#".
        const auto hash = pixel ? pixel->rfind('#') : std::string::npos;
        if (hash == std::string::npos || hash + 7 > pixel->size())
            return false;
        const long red = std::strtol(pixel->substr(hash + 1, 2).c_str(), nullptr, 16);
        return red > 60;
    }

    /// Rests the pointer on the top band, which opens the panel. A pointer already resting there opens
    /// nothing more once the panel has closed under it (it was shut by a click or shrank from under it), so
    /// the pointer leaves and comes back when resting has not opened it for a while (or never rested there).
    /// A test calls this before each look until the panel shows what it waits for.
    void pointAtBand() {
        const auto now = std::chrono::steady_clock::now();
        const std::string band = "mousemove " + std::to_string(screenWidth / 2) + " 6";
        if (now - lastBandEntry_ > std::chrono::seconds(3)) {
            lastBandEntry_ = now;
            desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " 300 " + band);
        } else {
            desktop.run("xdotool " + band);
        }
    }

    /// The settings file the application starts with; a test may set it in its constructor.
    std::string settingsJson = R"({"smartSuppress": false})";
    // Outlives the desktop, so the application leaves the bus before the bus goes.
    AccessibilityBus accessibility;
    XvfbDisplay desktop{
        {.width = screenWidth, .height = screenHeight, .windowManager = true, .compositor = true}};
    pid_t app = -1;

private:
    void launch() {
        std::vector<std::string> command{"env", "QT_QPA_PLATFORM=xcb"};
        std::ranges::copy(accessibility.environment(), std::back_inserter(command));
        command.push_back(paths::app);
        app = desktop.startClient(command);
    }

    std::chrono::steady_clock::time_point lastBandEntry_{};
};

} // namespace vidav::testing
