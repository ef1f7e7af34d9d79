// Opens a link of a view in the user's browser or mail program: http, https and mailto addresses only,
// through xdg-open started as the application starts every program, with the user's environment. Tests put
// a recorder in its place.
#pragma once

#include <QString>

#include <functional>

namespace vidav::DesktopLinks {

/// False, opening nothing, for any other scheme or a malformed address.
bool open(const QString& address);
/// Replaces the desktop's opener (tests); an empty one restores it.
void setOpener(std::function<void(const QString&)> opener);

} // namespace vidav::DesktopLinks
