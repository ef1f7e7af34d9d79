// Which shortcut bindings are live, their hot keys and the key filter of our own windows, and what each of
// the seven actions does to the application state.
#pragma once

#include "Vidav/Panel/GlobalHotKeyManager.h"
#include "Vidav/Settings/ShortcutAction.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <vector>

namespace vidav {

class JumpPresenter;
class PanelArrangement;
class PanelCardReads;
class PanelJumps;
class PanelPromptAnswers;

/// One live binding: an enabled action's keys, unless an earlier action took the same keys.
struct LiveShortcutBinding {
    ShortcutBinding keys;
    ShortcutAction action = ShortcutAction::togglePanel;
    bool operator==(const LiveShortcutBinding&) const = default;
};

namespace GlobalShortcutRules {

/// The live bindings in action order: none while the master switch is off; an action whose own switch is off
/// is left out, and so is one whose keys an earlier action already has.
[[nodiscard]] std::vector<LiveShortcutBinding> liveBindings(const SettingsBackend& store);

/// The stored modifier flags of an X key event's state: Shift, Control, Mod1 (option), Mod4 (command) and
/// Lock (Caps Lock); NumLock and the other bits are dropped.
std::uint64_t modifierFlags(std::uint16_t x11State);

} // namespace GlobalShortcutRules

/// Runs one action on the state; an action whose target is missing does nothing.
void executeShortcut(ShortcutAction action, PanelCardReads& reads, PanelPromptAnswers& prompts,
                     PanelArrangement& arrangement, PanelJumps& jumpRecords, JumpPresenter& jumps);

/// Owns the live bindings: their hot keys and the key filter of our own windows. Every change of a shortcut
/// setting is applied by `setup()`, a full teardown and rebuild.
class GlobalShortcuts {
public:
    using Execute = std::function<void(ShortcutAction)>;

    /// `execute` runs an action; it is always called on a later turn of the main queue.
    GlobalShortcuts(GlobalHotKeyManager& hotKeys, HotKeyGrabber& grabber, MainQueue& mainQueue,
                    SettingsBackend& settings, Execute execute);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    /// Tears down, then registers every live binding from the settings.
    void setup();
    /// Removes every hot key and the window key filter.
    void teardown();

    const std::vector<LiveShortcutBinding>& live() const { return live_; }
    bool windowKeyFilterInstalled() const { return windowKeyFilterInstalled_; }

private:
    struct Live {
        LiveShortcutBinding binding;
        /// Its hot key was granted: presses then come through the grab, never through the window filter.
        bool grabbed = false;
    };

    bool filterWindowKey(std::uint8_t keycode, std::uint16_t state);
    void post(ShortcutAction action);

    GlobalHotKeyManager& hotKeys_;
    HotKeyGrabber& grabber_;
    MainQueue& mainQueue_;
    SettingsBackend& settings_;
    Execute execute_;
    std::vector<LiveShortcutBinding> live_;
    std::vector<Live> entries_;
    bool windowKeyFilterInstalled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
