#include "Vidav/Card/ArchiveUndoVoice.h"

#include <utility>

namespace vidav::ArchiveUndoVoice {
namespace {

// Main thread only, like the state that announces.
Poster& installedPoster() {
    static Poster poster;
    return poster;
}

} // namespace

void post(const std::string& text) {
    if (const Poster& poster = installedPoster())
        poster(text);
}

Poster setPoster(Poster poster) {
    return std::exchange(installedPoster(), std::move(poster));
}

} // namespace vidav::ArchiveUndoVoice
