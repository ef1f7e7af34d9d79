#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <algorithm>

namespace vidav {

std::vector<ChatMessage> TranscriptRowCandidates::rows() const {
    struct Placed {
        std::size_t position;
        bool isUser;
        const std::string* text;
    };
    std::vector<Placed> placed;
    const auto takeLast = [&placed](const std::vector<std::pair<std::size_t, std::string>>& lines,
                                    bool isUser) {
        const std::size_t skip =
            lines.size() > TranscriptRows::limit ? lines.size() - TranscriptRows::limit : 0;
        for (std::size_t index = skip; index < lines.size(); ++index)
            placed.push_back({lines[index].first, isUser, &lines[index].second});
    };
    takeLast(user, true);
    takeLast(assistant, false);
    std::sort(placed.begin(), placed.end(),
              [](const Placed& left, const Placed& right) { return left.position < right.position; });
    const std::size_t skip =
        placed.size() > TranscriptRows::limit ? placed.size() - TranscriptRows::limit : 0;
    std::vector<ChatMessage> rows;
    for (std::size_t index = skip; index < placed.size(); ++index)
        rows.emplace_back(placed[index].isUser, *placed[index].text);
    return rows;
}

} // namespace vidav
