// The built application's panel window on a private X desktop, looked at with the tools a person would use
// (xwininfo, xprop): finding the panel's window, its facts and its place, and waiting on them.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace vidav::testing {

/// Asks `condition` again every 100 ms until it holds or `limit` has passed. The window's own hints change
/// without any root property changing, so this waits on the application by looking, never for timing. The
/// looks are that far apart because a condition here often calls the panel at rest when two looks in a row
/// agree: a look at the screen takes a few milliseconds, and on a loaded machine an animation can stand
/// still for longer than that.
inline bool waitForLooking(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, 100);
    }
    return true;
}

/// Forgets the settings file, the sessions and the socket any earlier test of this process left, so each test
/// starts as a first run.
inline void forgetEarlierRuns() {
    ::unlink(SocketPath::path().c_str());
    std::error_code ignored;
    std::filesystem::remove(FileSettingsBackend::standardPath(), ignored);
    std::filesystem::remove_all(std::filesystem::path(std::getenv("HOME")) / ".vidav", ignored);
}

/// The application's settings file, written before it starts as a person's earlier run would leave it.
inline void writeSettingsFile(const std::string& json) {
    const std::filesystem::path file = FileSettingsBackend::standardPath();
    std::filesystem::create_directories(file.parent_path());
    writeFile(file, json);
}

/// The panel's window id: the dock window of class "vidav" (whatever title it shows) the application's
/// process owns.
inline std::string panelWindow(const XvfbDisplay& desktop, pid_t app) {
    const auto found =
        desktop.run("for w in $(xwininfo -root -tree | awk '/: \\(\"vidav\" \"vidav\"\\)/{print $1}'); do "
                    "xprop -id $w _NET_WM_PID _NET_WM_WINDOW_TYPE | grep -q 'PID(CARDINAL) = " +
                    std::to_string(app) +
                    "' && xprop -id $w _NET_WM_WINDOW_TYPE | grep -q DOCK && "
                    "echo $w; done");
    if (!found || found->empty())
        return {};
    return found->substr(0, found->find('\n'));
}

/// What xwininfo and xprop tell of `window`: its place, map state, input hint and desktop.
inline std::string panelFacts(const XvfbDisplay& desktop, const std::string& window) {
    return desktop.run("xwininfo -id " + window + "; xprop -id " + window + " WM_HINTS _NET_WM_DESKTOP")
        .value_or("");
}

/// The absolute upper-left corner xwininfo gives for `window`.
struct WindowOrigin {
    int x = 0;
    int y = 0;
    bool operator==(const WindowOrigin&) const = default;
};

inline std::optional<WindowOrigin> windowOrigin(const XvfbDisplay& desktop, const std::string& window) {
    const auto info = desktop.run("xwininfo -id " + window);
    if (!info)
        return std::nullopt;
    const auto read = [&](const std::string& label) -> std::optional<int> {
        const auto at = info->find(label);
        if (at == std::string::npos)
            return std::nullopt;
        std::istringstream in(info->substr(at + label.size()));
        int value = 0;
        if (!(in >> value))
            return std::nullopt;
        return value;
    };
    const auto x = read("Absolute upper-left X:");
    const auto y = read("Absolute upper-left Y:");
    if (!x || !y)
        return std::nullopt;
    return WindowOrigin{*x, *y};
}

/// Starts the built application on `desktop` (it inherits the test's home and socket path) and waits until
/// its panel is mapped; the panel's window id, empty when it never came.
inline std::string startPanel(XvfbDisplay& desktop, pid_t& app) {
    ::vidav::testing::markFirstRunSeenInThisHome();
    app = desktop.startClient({"env", "QT_QPA_PLATFORM=xcb", vidav::testing::paths::app});
    std::string window;
    if (app <= 0)
        return window;
    (void)waitForLooking(
        [&] {
            window = panelWindow(desktop, app);
            return !window.empty() && panelFacts(desktop, window).find("IsViewable") != std::string::npos;
        },
        std::chrono::seconds(120));
    return window;
}

} // namespace vidav::testing
