// The Shortcuts page's key recorder: while it records one action, every key press is its own; Escape cancels,
// a press without Ctrl, Alt or Super is passed over, and any other press becomes the action's keys.
#pragma once

#include "Vidav/Settings/ShortcutAction.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <cstdint>
#include <optional>

namespace vidav {

/// One key press as the recorder reads it.
struct RecorderKeyPress {
    /// The key's code as bindings store it; absent for a key no code names (a modifier key alone, a key of
    /// no binding's table), which is passed over.
    std::optional<std::uint16_t> keyCode;
    /// The modifier flags held, as bindings store them (device-dependent low bits may be set).
    std::uint64_t modifiers = 0;
};

class ShortcutRecorder {
public:
    enum class Outcome {
        /// Escape, with any modifiers: nothing stored, recording over.
        cancelled,
        /// Passed over; recording goes on (also every press while nothing is recorded).
        ignored,
        /// The keys became the action's, its own switch is on, recording over.
        stored,
    };

    static constexpr std::uint16_t escapeKeyCode = 53;
    /// A binding needs one of Super, Ctrl and Alt; Shift or Caps Lock alone do not count.
    static constexpr std::uint64_t requiredModifiers =
        ShortcutModifier::command | ShortcutModifier::control | ShortcutModifier::option;

    std::optional<ShortcutAction> recording() const { return recording_; }
    /// Ends any recording in progress and records `action`.
    void start(ShortcutAction action) { recording_ = action; }
    void stop() { recording_.reset(); }

    /// Stores an accepted press in `store`: the code, the modifiers with their low 16 bits cleared, and the
    /// action's own switch turned on when the action was not enabled (the master switch is never touched).
    Outcome press(const RecorderKeyPress& key, SettingsBackend& store);

private:
    std::optional<ShortcutAction> recording_;
};

} // namespace vidav
