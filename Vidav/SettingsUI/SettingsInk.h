// The colours the settings pages share: the caption ink of every explanatory text, and the window's grounds.
#pragma once

#include "ZovirOrez/Theme/ThemeColor.h"

namespace vidav::SettingsInk {

/// Secondary text of the settings pages (footnotes, descriptions, captions): the primary ink at 62 %.
ThemeColor caption();
ThemeColor windowBackground();
ThemeColor sidebarBackground();
ThemeColor sidebarSelection();

} // namespace vidav::SettingsInk
