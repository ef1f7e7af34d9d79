#include "Vidav/SettingsUI/SettingsNavigation.h"

namespace vidav {

SettingsNavigation& SettingsNavigation::shared() {
    static SettingsNavigation navigation;
    return navigation;
}

void SettingsNavigation::setRequestedPage(std::optional<SettingsPage> page) {
    requestedPage_ = page;
    observers_.notify();
}

} // namespace vidav
