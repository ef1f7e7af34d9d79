// A private X display for the tests that show a real window: an Xvfb server on a display number it picks
// itself, optionally with a window manager and a compositor on it. Everything it started is stopped when it
// goes, so parallel tests never share or leak a server.
#pragma once

#include <string>
#include <sys/types.h>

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

private:
    pid_t spawn(const char* const argv[], int keepOpenFd = -1) const;
    /// Waits until some client owns `selection` on screen 0; false when `process` died first or time ran out.
    bool awaitSelectionOwner(const char* selection, pid_t process) const;
    void stopAll();
    static void stop(pid_t& process);

    std::string name_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    pid_t compositor_ = -1;
};

} // namespace vidav::testing
