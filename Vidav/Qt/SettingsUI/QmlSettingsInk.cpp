#include "Vidav/Qt/SettingsUI/QmlSettingsInk.h"

#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/SettingsUI/SettingsInk.h"

namespace vidav {
QColor QmlSettingsInk::caption() const {
    return QmlVidavTheme::color(SettingsInk::caption());
}

QColor QmlSettingsInk::windowBackground() const {
    return QmlVidavTheme::color(SettingsInk::windowBackground());
}

QColor QmlSettingsInk::sidebarBackground() const {
    return QmlVidavTheme::color(SettingsInk::sidebarBackground());
}

QColor QmlSettingsInk::sidebarSelection() const {
    return QmlVidavTheme::color(SettingsInk::sidebarSelection());
}

QColor QmlSettingsInk::link() const {
    return QmlVidavTheme::color(SettingsInk::link());
}

QColor QmlSettingsInk::errorMark() const {
    return QmlVidavTheme::color(SettingsInk::errorMark());
}

QColor QmlSettingsInk::successMark() const {
    return QmlVidavTheme::color(SettingsInk::successMark());
}

} // namespace vidav
