// The sound player's audio on Qt Multimedia. A WAV file of plain samples becomes a QSoundEffect, which
// decodes it whole once and plays it with little delay (the shipped cues are such files); any other audio
// file goes through a QMediaPlayer and its backend's decoders. The beep is the display server's bell.
// Qt Multimedia lives in the sound module (QtSoundModule.h), opened at the first sound played: until then a
// loaded sound is only its file and kind, and the start of a process that plays none never loads it.
#pragma once

#include "Vidav/Visibility/SoundOutput.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace vidav {

class QtSoundOutput final : public SoundOutput {
public:
    /// How a file is played: not at all, as a decoded sound effect, or through the media player.
    enum class Kind { notAudio, effect, media };

    /// Whether the desktop has a sound output to play into.
    using DeviceCheck = std::function<bool()>;

    /// `beep` rings the bell; by default QApplication::beep(). `hasDevice` is asked at the first play and
    /// from then on at every load; by default whether Qt Multimedia lists an audio output. With none, nothing
    /// is loaded (the player rings the bell instead), and the log says so once.
    explicit QtSoundOutput(std::function<void()> beep = {}, DeviceCheck hasDevice = {});
    ~QtSoundOutput() override;

    std::shared_ptr<PlayableSound> load(const std::filesystem::path& path) override;
    void beep() override;

    /// Stops and drops every effect and player loaded so far, each sound's stream to the sound server with
    /// it; a sound loaded before stays silent from then on, one loaded after plays. The quit calls this while
    /// the process still runs in full: a stream still open when Qt Multimedia's engine goes at the process's
    /// end keeps the engine's thread at work while its connection is torn down, and the sound library aborts.
    void silence();

    /// Looks at the beginning of the file at `path` only: a regular file, opened without blocking, holding
    /// a plain RIFF WAVE of integer samples of 8, 16 or 32 bits is an effect; another file whose content is
    /// audio or video is media; anything else (missing, a folder, a FIFO, text) is not audio.
    static Kind kindOf(const std::filesystem::path& path);

    /// Qt Multimedia's own words about a sound server it cannot reach go to the log instead of standard
    /// error, where they would greet every launch on a desktop without sound. Every other message goes on as
    /// before.
    static void sendSoundServerMessagesToTheLog();

    /// What the output and every sound it loaded share; a sound may outlive the output.
    struct Parts;

private:
    std::shared_ptr<Parts> parts_;
};

} // namespace vidav
