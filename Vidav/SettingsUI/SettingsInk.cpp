#include "Vidav/SettingsUI/SettingsInk.h"

#include "ZovirOrez/Theme/VidavTheme.h"

namespace vidav::SettingsInk {

ThemeColor caption() {
    static const ThemeColor ink = VidavTheme::textPrimary.withAlpha(0.62);
    return ink;
}

ThemeColor windowBackground() {
    return VidavTheme::SystemColor::windowBackground;
}

ThemeColor sidebarBackground() {
    return VidavTheme::SystemColor::sidebarBackground;
}

ThemeColor sidebarSelection() {
    return VidavTheme::SystemColor::sidebarSelection;
}

ThemeColor link() {
    return VidavTheme::SystemColor::blue;
}

ThemeColor errorMark() {
    return VidavTheme::SystemColor::red;
}

ThemeColor successMark() {
    return VidavTheme::SystemColor::green;
}

} // namespace vidav::SettingsInk
