// The one settings window. A stand-in until the window exists: showing it is logged and counted.
#pragma once

namespace vidav {

class SettingsWindowController {
public:
    static SettingsWindowController& shared();

    /// Opens the settings window, or fronts it when it is open.
    void show();
    /// How often `show()` was called in this process.
    int showRequests() const { return showRequests_; }

private:
    int showRequests_ = 0;
};

} // namespace vidav
