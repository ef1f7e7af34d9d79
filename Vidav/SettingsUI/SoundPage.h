// The Sound page: the master switch, the volume in steps of 5, one row per sound (its switch, the user's own
// file for it and its preview) and the start-up jingle. Every value is the store's, read afresh, so a change
// made anywhere shows at once; the page plays nothing but previews and a newly picked jingle.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Sounds/BootJingle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class SoundManager;

/// What one sound's row shows.
struct SoundEventRow {
    enum class Section { sessions, interaction, system };

    Section section = Section::sessions;
    /// The sound's resource name, which also names its custom file's key.
    std::string soundName;
    std::string title;
    /// The custom file's caption while one is set, else the row's description (absent for none).
    std::optional<std::string> caption;
    bool captionIsCustom = false;
    /// The setting of the row's switch, and its value.
    std::string switchKey;
    bool isOn = false;
    /// The user's file, empty for the built-in sound.
    std::string customPath;
    /// The sound the preview plays while no file is set (the start-up row's is the chosen jingle's).
    std::string previewName;
    /// "Choose Sound File — <title>", "Preview — <title>".
    std::string chooseLabel;
    std::string previewLabel;
    bool operator==(const SoundEventRow&) const = default;
};

class SoundPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& settings;
        /// The one sound player; null plays nothing.
        std::shared_ptr<SoundManager> sounds;
    };

    static constexpr std::string_view customPathPrefix = "soundCustomPath_";
    static constexpr std::string_view bootSoundName = "8bit_boot";

    /// `onChange` runs after anything shown changed: a sound setting, the language.
    SoundPage(Services services, std::function<void()> onChange);
    ~SoundPage();
    SoundPage(const SoundPage&) = delete;
    SoundPage& operator=(const SoundPage&) = delete;

    /// The master switch; off shows nothing but itself.
    bool soundEnabled() const;
    void setSoundEnabled(bool enabled);

    /// The stored volume in per cent, whatever it is.
    int volume() const;
    /// The slider's value, stored rounded to the nearest multiple of 5 (halves away from zero), 0 to 100.
    void setVolume(double sliderValue);
    /// "50%".
    std::string volumeText() const;

    /// The seven rows in the page's order: four of Sessions, two of Interaction, the start-up sound.
    std::vector<SoundEventRow> rows() const;
    void setOn(std::string_view soundName, bool on);
    /// Stores `path` as the sound's file, unchecked: the player checks it at every play.
    void chooseCustomFile(std::string_view soundName, const std::string& path);
    /// Removes the sound's file key.
    void resetCustomFile(std::string_view soundName);
    /// Plays the row's file, else its preview sound, through no switch or quiet condition.
    void preview(std::string_view soundName);

    /// The jingles in the picker's order with their labels.
    struct JingleOption {
        std::string value;
        std::string title;
        bool operator==(const JingleOption&) const = default;
    };
    std::vector<JingleOption> jingles() const;
    /// The index of the stored choice in `jingles()`; -1 for a choice that names none.
    int chosenJingleIndex() const;
    /// A pick: stores it and plays the new jingle once; picking the stored one does nothing.
    void chooseJingle(const std::string& value);
    /// The note under the picker shows while the start-up sound has a file of the user's.
    bool showsBootCustomNote() const;

    std::string text(std::string_view key) const;

private:
    std::string customPath(std::string_view soundName) const;
    void changed() const;

    Services services_;
    std::function<void()> onChange_;
    std::uint64_t l10nObserver_ = 0;
    SettingsBackend::KeyObserverID settingsObserver_ = 0;
};

} // namespace vidav
