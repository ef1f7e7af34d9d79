// The Shortcuts page: the master switch, one row per action, and the key recorder. The rows hold no state:
// each is built afresh from the stored keys and switches, and every change raises the refresh key that is
// part of each row's identity, so no row outlives a change. After each change the application registers its
// hot keys again through the hook it was given.
#pragma once

#include "Vidav/Settings/ShortcutAction.h"
#include "Vidav/SettingsUI/ShortcutRecorder.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class L10n;

/// What one action's row shows.
struct ShortcutRow {
    enum class Control {
        /// The "Recording…" badge and, under the row, the recording hint.
        recording,
        /// The key cap (which records anew) and the remove button.
        keyCap,
        /// "Record Shortcut": the action's own switch is off, whatever keys are stored.
        record,
    };

    ShortcutAction action = ShortcutAction::togglePanel;
    /// The action's stored name, a hyphen and the page's refresh key: "deny-0".
    std::string identity;
    std::string title;
    /// Absent when the tables have no description for the action.
    std::optional<std::string> description;
    /// "Conflicts with" and the title of the first other enabled action with the same keys.
    std::optional<std::string> conflict;
    Control control = Control::record;
    /// The stored keys, "Ctrl+Alt+I".
    std::string keyCap;
    bool operator==(const ShortcutRow&) const = default;
};

class ShortcutsPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& settings;
        /// Registers the hot keys again (the settings window controller's hook); empty does nothing.
        std::function<void()> reregisterShortcuts;
    };

    /// `onChange` runs after anything shown changed: a row, the recording, the master switch, the language.
    ShortcutsPage(Services services, std::function<void()> onChange);
    /// Ends any recording.
    ~ShortcutsPage();
    ShortcutsPage(const ShortcutsPage&) = delete;
    ShortcutsPage& operator=(const ShortcutsPage&) = delete;

    /// The master switch; each change made here stores it and registers again (none when it already holds).
    bool shortcutsEnabled() const;
    void setShortcutsEnabled(bool enabled);

    /// One row per action in declared order; every row is dimmed while the master switch is off.
    std::vector<ShortcutRow> rows() const;
    int refreshKey() const { return refreshKey_; }

    std::optional<ShortcutAction> recordingAction() const { return recorder_.recording(); }
    /// Ends any recording in progress, then records `action`; the registered hot keys stay as they are.
    void startRecording(ShortcutAction action);
    /// A key press while the page records: true when the page took it, which it does with every press
    /// while recording (none reaches a control), false while it records nothing.
    bool keyPressed(const RecorderKeyPress& key);
    /// The row's remove button: the action's own switch off, its keys kept.
    void clear(ShortcutAction action);

    /// The page's fixed texts in the language in force.
    std::string text(std::string_view key) const;

private:
    void changedSettings();
    void changed() const;

    Services services_;
    std::function<void()> onChange_;
    ShortcutRecorder recorder_;
    int refreshKey_ = 0;
    std::uint64_t l10nObserver_ = 0;
    SettingsBackend::KeyObserverID settingsObserver_ = 0;
};

} // namespace vidav
