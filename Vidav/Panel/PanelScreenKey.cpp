#include "Vidav/Panel/PanelScreenKey.h"

#include "Vidav/Settings/SettingsManager.h"

namespace vidav {

PanelScreenKey::Display PanelScreenKey::Display::of(const PanelScreen& screen) {
    Display display;
    display.id = screen.name;
    display.frame = screen.geometry;
    display.menuBarHeight = screen.menuBarHeight();
    display.backingScaleFactor = screen.devicePixelRatio;
    return display;
}

PanelScreenKey PanelScreenKey::current(const std::vector<PanelScreen>& screens) {
    SettingsManager::shared(); // registers the defaults
    PanelScreenKey key;
    for (const PanelScreen& screen : screens)
        key.displays.push_back(Display::of(screen));
    // Read raw, not through the typed accessor, which reads an unknown mode as matchNotch: the key must see
    // every change of the stored text.
    key.notchHeightMode = SettingsStore::defaults().string("notchHeightMode").value_or("matchNotch");
    key.customNotchHeight = SettingsManager::shared().customNotchHeight();
    return key;
}

} // namespace vidav
