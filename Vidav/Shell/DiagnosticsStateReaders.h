// What the diagnostics archive reads of the running application's state, through the settings window's
// links, which the launch sets and the shutdown clears.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

namespace vidav::DiagnosticsStateReaders {

/// The cards as the archive summarises them; an empty list without application state. Main thread.
JSONValue sessionSummaries();
/// The recent hook events as the archive lists them; an empty list before the hook server's host exists.
/// Main thread.
JSONValue hookEvents();

} // namespace vidav::DiagnosticsStateReaders
