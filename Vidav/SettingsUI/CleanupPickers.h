// The two duration pickers of the Behaviour page's "Sessions" section: idle clean-up (minutes under
// "sessionTimeout") and pending decay (hours under "pendingDecayHours"), each a list of presets and
// "Custom…", whose editor stages a slider of whole hours while it is dragged and stores it at release.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class SettingsBackend;

namespace CleanupPickers {

inline constexpr std::array<int, 9> idlePresetMinutes{0, 10, 30, 60, 120, 360, 720, 1440, 2880};
inline constexpr std::array<int, 5> decayPresetHours{0, 6, 12, 24, 48};
/// The selection of "Custom…".
inline constexpr int custom = -1;

/// The slider's hours: staged while dragged, stored at once when changed any other way.
class StagedHours {
public:
    int hours() const { return hours_; }
    bool isEditing() const { return isEditing_; }
    /// Replaces what stores a value (the editor installs it as it comes into view).
    void setCommit(std::function<void(int)> commit) { commit_ = std::move(commit); }
    /// A new value from the slider: staged while dragged, else stored at once.
    void set(int hours);
    /// A stored value to show; ignored while dragged, and never stored.
    void sync(int hours);
    /// The slider's drag begins or ends; at its end the staged value is stored.
    void setEditing(bool editing);
    /// Runs after `hours` or `isEditing` changed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed() const;

    int hours_ = 168;
    bool isEditing_ = false;
    std::function<void(int)> commit_ = [](int) {};
    std::function<void()> onChange_;
};

/// The slider's position as whole hours: rounded half away from zero, held to 1 … 168.
int sliderHours(double value);

/// One picker group: its selection, its custom editor and readout over the stored settings.
class CleanupPicker {
public:
    enum class Unit { minutes, hours };
    struct Option {
        int value;
        std::string_view titleKey;
    };

    static CleanupPicker idle(SettingsBackend& defaults);
    static CleanupPicker decay(SettingsBackend& defaults);

    /// The label key: "session_cleanup" or "pending_decay".
    std::string_view labelKey() const { return labelKey_; }
    /// The options in order, "Custom…" (-1) last.
    const std::vector<Option>& options() const { return options_; }
    /// A preset, or -1 while armed or when the stored value is no preset.
    int selection() const;
    /// Picks an option: the armed flag follows "Custom…", a preset is stored.
    void choose(int value);
    bool editorShown() const { return selection() == custom; }
    StagedHours& staged() { return staged_; }
    const StagedHours& staged() const { return staged_; }
    /// The slider's report of a new position.
    void sliderMoved(double value) { staged_.set(sliderHours(value)); }
    /// The text beside the slider.
    std::string readout(const L10n& l10n) const;
    /// The stored duration or armed flag changed (or the page opened): shows or follows the editor.
    void storedChanged();
    /// The stored duration in its own unit, the registered default when absent.
    long long stored() const;

    const std::string& durationKey() const { return durationKey_; }
    const std::string& armedKey() const { return armedKey_; }

private:
    CleanupPicker(SettingsBackend& defaults, Unit unit, std::string durationKey, std::string armedKey,
                  std::string_view labelKey, long long fallback, std::vector<Option> options);
    bool armed() const;
    bool isPreset(long long value) const;
    /// The staged hours that stand for the stored value.
    int syncedHours() const;

    SettingsBackend* defaults_;
    Unit unit_;
    std::string durationKey_;
    std::string armedKey_;
    std::string_view labelKey_;
    long long fallback_;
    std::vector<Option> options_;
    StagedHours staged_;
    bool editorWasShown_ = false;
};

} // namespace CleanupPickers
} // namespace vidav
