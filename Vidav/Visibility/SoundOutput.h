// What the sound player needs of the platform's audio: sound objects loaded from files, and the alert beep.
#pragma once

#include <filesystem>
#include <memory>

namespace vidav {

/// One loaded sound; it plays in the audio machinery without blocking the caller.
class PlayableSound {
public:
    virtual ~PlayableSound() = default;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    virtual void stop() = 0;
    /// 1 is full volume; larger values are passed on as they are.
    virtual void setVolume(double volume) = 0;
    virtual void play() = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    /// A new sound loaded whole from the file at `path`; nullptr when the file is missing or not audio.
    virtual std::shared_ptr<PlayableSound> load(const std::filesystem::path& path) = 0;
    /// The system's alert beep, played when no sound can be found.
    virtual void beep() = 0;
};

} // namespace vidav
