// The sound player's audio on Qt Multimedia. A WAV file of plain samples becomes a QSoundEffect, which
// decodes it whole once and plays it with little delay (the shipped cues are such files); any other audio
// file goes through a QMediaPlayer and its backend's decoders. The beep is the display server's bell.
#pragma once

#include "Vidav/Visibility/SoundOutput.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

namespace vidav {

class QtSoundOutput final : public SoundOutput {
public:
    /// How a file is played: not at all, as a decoded sound effect, or through the media player.
    enum class Kind { notAudio, effect, media };

    /// `beep` rings the bell; by default QApplication::beep().
    explicit QtSoundOutput(std::function<void()> beep = {});
    ~QtSoundOutput() override;

    std::shared_ptr<PlayableSound> load(const std::filesystem::path& path) override;
    void beep() override;

    /// Looks at the beginning of the file at `path` only: a regular file, opened without blocking, holding
    /// a plain RIFF WAVE of integer samples of 8, 16 or 32 bits is an effect; another file whose content is
    /// audio or video is media; anything else (missing, a folder, a FIFO, text) is not audio.
    static Kind kindOf(const std::filesystem::path& path);

private:
    /// Owns every effect and player this output made; one dropped by the player while it still sounds
    /// stays here until it has finished.
    std::unique_ptr<QObject> keeper_;
    std::function<void()> beep_;
};

} // namespace vidav
