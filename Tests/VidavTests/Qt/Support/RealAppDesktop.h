// The built application on a private X desktop with a window manager and a compositor, its accessibility tree
// on a private bus and whole-screen shots: what the tests of the real application's views share.
#pragma once

#include "AccessibilityBus.h"
#include "ScreenImage.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/Log.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace vidav::testing {

/// How many launches of the application have ended their peek at the list, as its log tells (by default the
/// log in this test's home); the log outlives each run. Until then the list on the screen may be the one a
/// launch opens for a moment, which closes by itself.
inline std::size_t launchPeeksOver(const std::filesystem::path& logFile = Logger::standardFilePath()) {
    const std::string log = std::filesystem::exists(logFile) ? readFile(logFile) : std::string();
    const std::string line = "Launch peek over";
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
        ++count;
    return count;
}

/// The recorded Claude Code turn's payload `file`, for `sessionId` working in `cwd`.
inline std::string bashTurnPayload(const std::string& file, const std::string& sessionId,
                                   const std::string& cwd) {
    std::string payload = readFile(sharedFixture("claude-code/bash-turn/" + file));
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (auto at = payload.find(from); at != std::string::npos; at = payload.find(from, at + to.size()))
            payload.replace(at, from.size(), to);
    };
    replace("4433de9e-3fd4-4ce7-a3e6-034553ca1efe", sessionId);
    replace("\"cwd\":\"/home/dev/project\"", "\"cwd\":\"" + cwd + "\"");
    return payload;
}

class RealAppDesktop : public ::testing::Test {
protected:
    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 800;

    RealAppDesktop() : RealAppDesktop(screenWidth) {}
    /// A desktop `width` pixels wide (the panel's open width follows the screen's on a narrow one).
    explicit RealAppDesktop(int width)
        : width_(width),
          desktop{{.width = width, .height = screenHeight, .windowManager = true, .compositor = true}} {
        ::unlink(SocketPath::path().c_str());
    }
    ~RealAppDesktop() override { ::unlink(SocketPath::path().c_str()); }

    /// Starts the application with its asks opening whatever window is in front.
    void SetUp() override {
        std::filesystem::create_directories(paths::screenshots);
        const std::filesystem::path settings = FileSettingsBackend::standardPath();
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << settingsJson;
        markFirstRunSeen(settings);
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

    /// Whether the settings file comes to hold `text`: the application writes it on its save queue, after
    /// the list already shows the change, so a look right after the list's is too early on a busy machine.
    bool storedSoon(const std::string& text) const {
        return waitForLooking([&] { return storedSettings().find(text) != std::string::npos; },
                              std::chrono::seconds(30));
    }

    /// The whole screen, kept as screenshots/<name>.png.
    QImage shot(const std::string& name) const {
        return keptScreenImage(desktop, std::filesystem::path(paths::screenshots) / (name + ".png"));
    }

    /// Whether the screen at (`x`, `y`) shows the desktop's grey rather than the panel's black: the panel is
    /// not over that place, its closing included.
    bool desktopShowsAt(int x, int y) const {
        const QImage pixel = screenImage(desktop, QRect(x, y, 1, 1));
        return !pixel.isNull() && qRed(pixel.pixel(0, 0)) > 60;
    }

    /// The first showing node of the application's tree (with places on the screen) that `keep` takes.
    std::optional<AccessibleNode> showingNode(const std::function<bool(const AccessibleNode&)>& keep) const {
        const auto tree = accessibility.tree(app, true);
        return tree ? testing::showingNode(*tree, keep) : std::nullopt;
    }

    /// Rests the pointer on the top band, which opens the panel. A pointer already resting there opens
    /// nothing more once the panel has closed under it (it was shut by a click or shrank from under it), so
    /// the pointer leaves and comes back when resting has not opened it for a while (or never rested there).
    /// A test calls this before each look until the panel shows what it waits for.
    void pointAtBand() {
        awaitLaunchPeek();
        const auto now = std::chrono::steady_clock::now();
        const std::string band = "mousemove " + std::to_string(width_ / 2) + " 6";
        if (now - lastBandEntry_ > std::chrono::seconds(3)) {
            lastBandEntry_ = now;
            desktop.run("xdotool mousemove " + std::to_string(width_ / 2) + " 300 " + band);
        } else {
            desktop.run("xdotool " + band);
        }
    }

    /// How many times the application's log file holds `text`.
    static std::size_t logCount(const std::string& text) {
        const std::filesystem::path log = Logger::standardFilePath();
        if (!std::filesystem::exists(log))
            return 0;
        const std::string all = readFile(log);
        std::size_t count = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++count;
        return count;
    }

    void clickAt(const AccessibleNode& node) const {
        desktop.run("xdotool mousemove " + std::to_string(node.x + node.width / 2) + " " +
                    std::to_string(node.y + node.height / 2) + " click 1");
    }

    /// Opens the list with the pointer and clicks the card named `name` once it rests, until the session
    /// `id`'s jump is in the log. On a loaded machine the list can fold away between finding the card and the
    /// click, which then lands on nothing and starts no jump: the list is opened and the card found again.
    void clickCardUntilItJumps(const std::string& name, const std::string& id) {
        const std::string outcomeLine = "jump outcome session=" + id + " ";
        const std::size_t before = logCount(outcomeLine);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const auto card = accessibility.restingNode(
                app, [&](const auto& node) { return node.role == "push button" && node.name == name; },
                [this] { pointAtBand(); });
            ASSERT_TRUE(card) << "no card " << name;
            clickAt(*card);
            if (waitForLooking([&] { return logCount(outcomeLine) > before; }, std::chrono::seconds(15)))
                return;
        }
    }

    /// Shows the session "work" of `tmux` in an xterm titled `title`, low on the screen; whether it attached.
    bool showInXterm(const PrivateTmux& tmux, const std::string& title) {
        desktop.startClient({"xterm", "-title", title, "-geometry", "80x24+40+400", "-e", "tmux", "-S",
                             tmux.socket(), "attach", "-t", "work"});
        return waitForLooking([&] { return !trimmed(tmux.run({"list-clients"}).value_or("")).empty(); },
                              std::chrono::seconds(60));
    }

    /// Whether the session `id`'s jump comes to be logged as succeeded, once, with `pane` the active pane of
    /// `tmux`'s window in front.
    static bool jumpedToPane(const PrivateTmux& tmux, const std::string& id, const std::string& pane) {
        return waitForLooking(
            [&] {
                return logCount("jump outcome session=" + id + " outcome=succeeded(") == 1 &&
                       tmux.shown("#{pane_id}", {"-t", "work"}) == pane;
            },
            std::chrono::seconds(60));
    }

    /// The settings file the application starts with; a test may set it in its constructor.
    std::string settingsJson = R"({"smartSuppress": false})";
    /// What the application's launches add to the test's environment ("NAME=value" each); a test may set it
    /// in its constructor.
    std::vector<std::string> appEnvironment;
    int width_ = screenWidth;
    // Outlives the desktop, so the application leaves the bus before the bus goes.
    AccessibilityBus accessibility;
    XvfbDisplay desktop;
    pid_t app = -1;

    /// Where the application's standard error goes, run after run.
    static std::filesystem::path standardErrorFile() { return testHome() / "vidav-stderr.txt"; }

    /// The lines of the application's standard error that come from Qt Quick and QML: their warnings and
    /// script errors, which no user should ever read.
    static std::vector<std::string> qmlComplaints() {
        std::vector<std::string> found;
        std::istringstream lines(std::filesystem::exists(standardErrorFile()) ? readFile(standardErrorFile())
                                                                              : std::string());
        for (std::string line; std::getline(lines, line);)
            for (const char* mark :
                 {".qml:", "QQml", "TypeError", "ReferenceError", "QSG", "texture", "Texture"})
                if (line.find(mark) != std::string::npos) {
                    found.push_back(line);
                    break;
                }
        return found;
    }

    /// Starts the application on the desktop, with `environment` ("NAME=value" each) added to the test's.
    void startApp(const std::vector<std::string>& environment = {}) {
        // The display's clients write to nowhere: the shell sends the application's standard error to a file.
        std::vector<std::string> command{"sh", "-c",  "exec \"$@\" 2>>'" + standardErrorFile().string() + "'",
                                         "sh", "env", "QT_QPA_PLATFORM=xcb"};
        std::ranges::copy(appSanitizerEnvironment(), std::back_inserter(command));
        std::ranges::copy(environment, std::back_inserter(command));
        std::ranges::copy(accessibility.environment(), std::back_inserter(command));
        markFirstRunSeenInThisHome();
        command.push_back(paths::app);
        app = desktop.startClient(command);
        ++launches_;
    }

private:
    void launch() { startApp(appEnvironment); }

    /// Every launch opens the list for a moment and closes it by itself, unless the pointer rests on it by
    /// then: a list seen before that peek is over, or while its closing still shows, is not one the pointer
    /// holds open, and an ask that comes next would open a card of its own. So the pointer comes to the band
    /// once the peek is over and its list has gone from the screen.
    void awaitLaunchPeek() {
        if (peeksAwaited_ >= launches_)
            return;
        peeksAwaited_ = launches_;
        EXPECT_TRUE(waitForLooking([&] { return launchPeeksOver() >= launches_; }, std::chrono::seconds(60)))
            << readFile(Logger::standardFilePath());
        const std::string log = readFile(Logger::standardFilePath());
        const auto last = log.rfind("Launch peek over");
        if (last == std::string::npos || log.compare(last, closed.size(), closed) != 0)
            return;
        // An ask that came during the peek opens its card instead, which holds the screen below the band.
        (void)waitForLooking([&] { return desktopShowsAt(width_ / 2, belowTheBand); },
                             std::chrono::seconds(10));
    }

    static constexpr std::string_view closed = "Launch peek over: the list closed";
    /// A row of the screen the open list covers and the collapsed panel does not.
    static constexpr int belowTheBand = 80;
    std::size_t launches_ = 0;
    std::size_t peeksAwaited_ = 0;
    std::chrono::steady_clock::time_point lastBandEntry_{};
};

} // namespace vidav::testing
