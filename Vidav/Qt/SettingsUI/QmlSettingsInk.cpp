#include "Vidav/Qt/SettingsUI/QmlSettingsInk.h"

#include "Vidav/SettingsUI/SettingsInk.h"

namespace vidav {
namespace {

QColor inkColor(const ThemeColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

} // namespace

QColor QmlSettingsInk::caption() const {
    return inkColor(SettingsInk::caption());
}

QColor QmlSettingsInk::windowBackground() const {
    return inkColor(SettingsInk::windowBackground());
}

QColor QmlSettingsInk::sidebarBackground() const {
    return inkColor(SettingsInk::sidebarBackground());
}

QColor QmlSettingsInk::sidebarSelection() const {
    return inkColor(SettingsInk::sidebarSelection());
}

} // namespace vidav
