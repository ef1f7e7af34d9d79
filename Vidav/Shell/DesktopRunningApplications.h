// The index of the running applications over this desktop's window list, on an X connection of its own,
// which the cleanup sweep and the discovery merge ask on the main thread.
#pragma once

#include "Vidav/Platform/RunningBundleIdentifierIndex.h"

#include <memory>

namespace vidav {

/// Null when the display cannot be reached: then no application counts as running.
std::shared_ptr<RunningBundleIdentifierIndex> makeDesktopRunningApplications();

} // namespace vidav
