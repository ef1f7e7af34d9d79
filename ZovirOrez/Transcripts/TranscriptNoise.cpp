#include "ZovirOrez/Transcripts/TranscriptNoise.h"

#include "ZovirOrez/Support/Text.h"

#include <string>

namespace vidav::TranscriptNoise {

bool isMechanical(std::string_view text) {
    const std::string trimmedText = trimmed(text);
    if (trimmedText.empty())
        return true;
    for (std::string_view prefix : {"<", "Caveat: The messages below", "[Request interrupted",
                                    "[Image:", "Base directory for this skill:", "(Re-invocation of"})
        if (trimmedText.starts_with(prefix))
            return true;
    return trimmedText == "[回复完成]";
}

} // namespace vidav::TranscriptNoise
