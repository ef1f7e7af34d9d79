// The screens as Qt lists them, turned into the values the panel's screen decisions take: the list in Qt's
// order (the primary first), the automatic choice over the window manager's window list, and the top band's
// height and the housing's width of one screen.
//
// A desktop panel at the top (tint2, a GNOME or KDE top bar) reserves its strut; Qt reports what is left as
// the screen's available geometry, so the band the collapsed panel matches is the available area's top inset.
#pragma once

#include "Vidav/Panel/PanelScreen.h"

#include <cstddef>
#include <optional>
#include <vector>

class QScreen;

namespace vidav {

class X11WindowList;

namespace QtScreens {

/// One screen as the panel sees it, in logical pixels.
PanelScreen panelScreen(const QScreen& screen);

/// Every screen, in the order of `QGuiApplication::screens()`.
std::vector<PanelScreen> panelScreens();

/// The primary screen, absent when Qt lists none.
std::optional<PanelScreen> mainScreen();

/// The screen for the panel under "auto": the one holding the frontmost application's window, else the
/// primary one. `windowList` may be null (no X11): then only the screens decide. 0 when there are none.
std::size_t preferredScreen(const X11WindowList* windowList);

/// The height of `screen`'s top band by the settings now in effect.
double topBarHeight(const QScreen& screen);

/// The width the collapsed panel gives the camera housing on `screen`.
double notchWidth(const QScreen& screen);

} // namespace QtScreens
} // namespace vidav
