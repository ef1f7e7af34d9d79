#include "Vidav/Shell/DiagnosticsStateReaders.h"

#include "Vidav/AppState/AppState.h"
#include "Vidav/Diagnostics/DiagnosticsArchive.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"

namespace vidav::DiagnosticsStateReaders {

JSONValue sessionSummaries() {
    const AppState* state = SettingsWindowController::shared().appState();
    return state ? DiagnosticsArchive::sessionSummaries(state->cards()) : JSONValue::array();
}

JSONValue hookEvents() {
    const auto& events = SettingsWindowController::shared().diagnosticsHookEvents();
    return events ? events() : JSONValue::array();
}

} // namespace vidav::DiagnosticsStateReaders
