// The one sound player: event cues, the start-up jingle, the Virare chime and the settings page's previews.
// Every request reads the settings afresh; gates decide whether anything sounds, then the user's file, the
// shipped cue or the alert beep plays at the user's volume. It never fails.
#pragma once

#include "Vidav/Claudechat/VirareAskSound.h"
#include "Vidav/Transcripts/EventSounds.h"
#include "Vidav/Visibility/SoundOutput.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vidav {

class QuietState;

class SoundManager : public EventSounds, public VirareAskSound {
public:
    struct EventSound {
        std::string_view event;
        std::string_view sound;
        std::string_view key; ///< the setting that enables it
    };
    static constexpr std::array<EventSound, 6> eventSounds{{
        {"SessionStart", "8bit_start", "soundSessionStart"},
        {"Vidav.SessionSettled", "8bit_complete", "soundTaskComplete"},
        {"Vidav.RoundComplete", "8bit_round", "soundRoundComplete"},
        {"Vidav.FailurePinned", "8bit_error", "soundTaskError"},
        {"PermissionRequest", "8bit_approval", "soundApprovalNeeded"},
        {"UserPromptSubmit", "8bit_submit", "soundPromptSubmit"},
    }};

    struct Services {
        /// Where sounds are loaded and played; nullptr plays nothing at all.
        std::shared_ptr<SoundOutput> output;
        /// The settings read on every request; nullptr reads `SettingsStore::defaults()`.
        SettingsBackend* settings = nullptr;
        std::function<TimePoint()> clock = [] { return std::chrono::system_clock::now(); };
        /// Any quiet condition holds now (a Focus, a locked screen, a shared screen).
        std::function<bool()> quietReasonsHold = [] { return false; };
        /// The folder the shipped cues are found in ("<name>.wav").
        std::filesystem::path soundsFolder;
    };

    /// Plays nothing (a stand-in for tests and tools that need a player).
    SoundManager();
    /// Decodes the six event cues once.
    explicit SoundManager(Services services);
    virtual ~SoundManager() = default;

    /// The sound of an event ("PermissionRequest", "Vidav.RoundComplete", …), exact name, when the master
    /// switch, quiet hours, the quiet conditions and the event's own switch let it through.
    void handleEvent(const std::string& event) override;
    /// The chime for an ask of a Virare task.
    void playVirareAsk() override;
    /// The start-up sound.
    virtual void playBoot();
    /// Plays the named sound ("8bit_error") at once, through no gate.
    virtual void preview(const std::string& name);
    /// Plays the audio file at `path` through no gate; beeps when it is not audio.
    virtual void previewCustom(const std::string& path);

    /// The name of the start-up sound: the user's own file (under "8bit_boot") when it exists, else the
    /// chosen jingle.
    static std::string bootSoundName(const SettingsBackend& settings,
                                     const std::function<bool(const std::filesystem::path&)>& fileExists);
    /// Whether a Virare ask chimes: the approval switch while the chime follows the sounds, else its own.
    static bool virareAskChimeArmed(const SettingsBackend& settings);

    /// The folder of the cues the application ships.
    static std::filesystem::path shippedSoundsFolder();
    /// The application's one player: the shipped cues through `output`, silent while any of `quiet`'s
    /// conditions holds. `quiet` outlives the player.
    static std::shared_ptr<SoundManager> shipped(std::shared_ptr<SoundOutput> output,
                                                 const QuietState& quiet);

private:
    SettingsBackend& settings() const;
    bool soundAllowed() const;
    void play(const std::string& name);
    std::shared_ptr<PlayableSound> loadCustomSound(const std::string& name) const;
    std::shared_ptr<PlayableSound> loadSound(const std::string& name) const;
    void start(PlayableSound& sound) const;

    Services services_;
    std::map<std::string, std::shared_ptr<PlayableSound>, std::less<>> soundCache_;
};

} // namespace vidav
