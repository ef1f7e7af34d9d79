#include "Vidav/SettingsUI/ShortcutRecorder.h"

namespace vidav {

ShortcutRecorder::Outcome ShortcutRecorder::press(const RecorderKeyPress& key, SettingsBackend& store) {
    if (!recording_)
        return Outcome::ignored;
    if (key.keyCode == escapeKeyCode) {
        stop();
        return Outcome::cancelled;
    }
    if ((key.modifiers & requiredModifiers) == 0 || !key.keyCode)
        return Outcome::ignored;
    const ShortcutAction action = *recording_;
    ShortcutActions::setBinding(action, *key.keyCode, key.modifiers & ShortcutModifier::deviceIndependentMask,
                                store);
    if (!ShortcutActions::isEnabled(action, store))
        ShortcutActions::setEnabled(action, true, store);
    stop();
    return Outcome::stored;
}

} // namespace vidav
