// A private X display for the tests and benchmarks that need a real one: an Xvfb server on a display number
// it picks itself, optionally with a window manager and a compositor on it, and client programs (terminals, a
// tray host) started on it. Everything it started is stopped when it goes, so parallel tests never share or
// leak a server. Asked for two monitors, it runs Xorg's dummy driver instead: Xvfb shows applications one
// screen however it is set up.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vidav::testing {

class XvfbDisplay {
public:
    struct Options {
        int width = 1280;
        int height = 800;
        /// Reparenting and focus as on a desktop (openbox).
        bool windowManager = false;
        /// Translucent windows blended over what is below them (xcompmgr).
        bool compositor = false;
        /// Two RandR monitors of `width` x `height` side by side, the first one primary: a desktop twice as
        /// wide, which Qt sees as two screens.
        bool twoMonitorsSideBySide = false;
    };

    /// Starts the server and waits until it takes connections; throws std::runtime_error when it cannot.
    explicit XvfbDisplay(Options options);
    XvfbDisplay() : XvfbDisplay(Options{}) {}
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    /// The value for DISPLAY, such as ":3".
    const std::string& name() const { return name_; }

    /// Each starts once, waits until it has taken over the screen, and stops with the display; they throw
    /// std::runtime_error when the program does not come up.
    void startWindowManager();
    void startCompositor();

    /// Points DISPLAY at this server and QT_QPA_PLATFORM at xcb, for a QGuiApplication made after it.
    void exportForQt() const;

    /// Starts a program on this display; it is stopped with the display unless `stopClient` ends it first.
    /// Throws std::runtime_error when it cannot be started.
    pid_t startClient(const std::vector<std::string>& argv);
    void stopClient(pid_t process);

    /// Runs a shell command against this display to its end: its standard output, absent when it failed.
    std::optional<std::string> run(const std::string& command) const;

    /// What the screen shows now, as a person would see it: the root window with everything drawn on it,
    /// row by row as 0xffRRGGBB pixels. Absent when the server cannot be read or keeps another pixel format.
    struct Pixels {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> argb;
    };
    /// The whole screen, or the `width` x `height` area at (`x`, `y`) when `width` is not 0.
    std::optional<Pixels> capture(int x = 0, int y = 0, int width = 0, int height = 0) const;

    /// The client windows the window manager lists (_NET_CLIENT_LIST); 0 without a window manager.
    std::size_t managedWindowCount() const;

    /// Asks `condition` now and again after each change of a root window property (the window manager's
    /// client list, its active window), and after a fifth of a second without one, until it holds or
    /// `limit` has passed; whether it held. For waiting on other programs, never for timing.
    bool awaitDesktop(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    bool awaitManagedWindows(std::size_t count) const {
        return awaitDesktop([&] { return managedWindowCount() == count; });
    }

private:
    /// Starts `argv` (a server taking "-displayfd <fd>" after it) and sets `name_` from the number it
    /// reports.
    void startServer(std::vector<std::string> argv);
    /// Xorg with the dummy driver, its configuration and log in `serverFiles_`, and the second monitor turned
    /// on right of the first.
    void startTwoMonitorServer(const Options& options);
    pid_t spawn(const char* const argv[], int keepOpenFd = -1) const;
    /// Waits until some client owns `selection` on screen 0; false when `process` died first or time ran out.
    bool awaitSelectionOwner(const char* selection, pid_t process) const;
    /// Waits until the window manager maps and lists a window of its own; false when it never does.
    bool awaitManaging() const;
    void stopAll();
    static void stop(pid_t& process);

    std::string name_;
    std::string serverFiles_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    pid_t compositor_ = -1;
    std::vector<pid_t> clients_;
};

} // namespace vidav::testing
