// What the program asks of its sound module. Qt Multimedia brings the sound server's client and a dozen
// codec libraries with it; linked into the program, every start would load and relocate them, though most
// starts play no sound. They live in a module of their own instead (vidav-sounds.so, built beside the
// program), which the sound output opens at its first sound.
#pragma once

#include "Vidav/Visibility/SoundOutput.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace vidav {

/// Sounds on Qt Multimedia. Every effect and player it made stays its own until silence() or its end.
class QtSoundBackend {
public:
    virtual ~QtSoundBackend() = default;
    /// Whether Qt Multimedia lists an audio output.
    virtual bool hasOutput() = 0;
    /// A plain WAV decoded whole by a sound effect; `beep` rings when it turns out not to decode.
    virtual std::shared_ptr<PlayableSound> effect(const QUrl& source, std::function<void()> beep) = 0;
    /// Any other audio file, through the media player and its backend's decoders.
    virtual std::shared_ptr<PlayableSound> media(const QUrl& source, std::function<void()> beep) = 0;
    /// Stops and drops every effect and player made so far, each one's stream to the sound server with it.
    virtual void silence() = 0;
};

namespace QtSoundModule {

/// The module's file, beside the program in a build and in <prefix>/lib/vidav/ once installed.
inline constexpr const char* fileName = "vidav-sounds.so";
/// The module's one exported function: a new backend, which the caller owns.
inline constexpr const char* entryName = "vidavMakeSoundBackend";
using Entry = QtSoundBackend* (*)();

} // namespace QtSoundModule

} // namespace vidav
