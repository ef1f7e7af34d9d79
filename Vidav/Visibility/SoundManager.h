// Plays the sound the user chose for an event. Stand-in: plays nothing until the sounds arrive; a named sound
// is only recorded.
#pragma once

#include <string>
#include <vector>

namespace vidav {

class SoundManager {
public:
    virtual ~SoundManager() = default;
    /// The sound key ("PermissionRequest", "Vidav.RoundComplete", …); the user's sound settings and quiet
    /// conditions decide whether anything plays.
    virtual void handleEvent(const std::string& soundKey) { (void)soundKey; }
    /// Plays the named sound ("8bit_error") whatever the event settings say.
    virtual void play(const std::string& name) { playedNames_.push_back(name); }

    /// The names `play` was asked for, in order.
    const std::vector<std::string>& playedNames() const { return playedNames_; }

private:
    std::vector<std::string> playedNames_;
};

} // namespace vidav
