// The what's-new window on its desk window: a new card at each showing, and the controller's links over this
// build's shipped release notes and the usage statistics' switch.
#pragma once

#include "Vidav/Qt/Onboarding/QtDeskWindowHost.h"
#include "Vidav/WhatsNew/WhatsNewWindowController.h"

namespace vidav {

class MainQueue;
class SerialQueue;
class UsageStatistics;

namespace QtWhatsNewWindow {

/// `statistics` outlives every window the builder makes.
[[nodiscard]] QtDeskWindowHost::ContentBuilder contentBuilder(WhatsNewWindowController& controller,
                                                              UsageStatistics& statistics);

/// The notes are read on `notes`; the title goes to `host`'s open window. Each outlives the controller's use.
[[nodiscard]] WhatsNewWindowController::Links links(SerialQueue& notes, MainQueue& mainQueue,
                                                    UsageStatistics& statistics, QtDeskWindowHost& host);

} // namespace QtWhatsNewWindow
} // namespace vidav
