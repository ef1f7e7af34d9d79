// The colours the settings pages share: the caption ink of every explanatory text, the window's grounds, and
// the links and status marks.
#pragma once

#include "ZovirOrez/Theme/ThemeColor.h"

namespace vidav::SettingsInk {

/// Secondary text of the settings pages (footnotes, descriptions, captions): the primary ink at 62 %.
ThemeColor caption();
ThemeColor windowBackground();
ThemeColor sidebarBackground();
ThemeColor sidebarSelection();
/// Links and the arrow that shows a file in the file manager.
ThemeColor link();
/// The marks of the status lines: a failure, a success.
ThemeColor errorMark();
ThemeColor successMark();

} // namespace vidav::SettingsInk
