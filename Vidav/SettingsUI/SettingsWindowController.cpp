#include "Vidav/SettingsUI/SettingsWindowController.h"

#include "ZovirOrez/Support/Log.h"

namespace vidav {

SettingsWindowController& SettingsWindowController::shared() {
    static SettingsWindowController controller;
    return controller;
}

void SettingsWindowController::show() {
    ++showRequests_;
    Logger("SettingsWindow").info("Settings window requested; the window is not built yet");
}

} // namespace vidav
