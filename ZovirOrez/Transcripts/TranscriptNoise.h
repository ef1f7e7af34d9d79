// Tells machine-made transcript text from the human conversation that cards show.
#pragma once

#include <string_view>

namespace vidav::TranscriptNoise {

/// True for text that an agent or tool wrote rather than a person: blank text, markup-like envelopes,
/// caveats, interruption and image markers, skill preambles, re-invocation notes and the bare completion
/// marker.
bool isMechanical(std::string_view text);

} // namespace vidav::TranscriptNoise
