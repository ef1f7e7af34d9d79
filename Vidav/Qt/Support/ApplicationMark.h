// The application's mark (Resources/vidav.svg among the shipped files): the tray item's icon, the windows'
// icon and the About page's logo. Looked up once per process.
#pragma once

#include <QIcon>

namespace vidav::ApplicationMark {

/// The mark drawn by Qt's SVG icon engine; a null icon when the file is missing or cannot be drawn.
QIcon icon();
/// Gives the application the mark as its icon, so every window and its taskbar entry carry it.
void applyToApplication();

} // namespace vidav::ApplicationMark
