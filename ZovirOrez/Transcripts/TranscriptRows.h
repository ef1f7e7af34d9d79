// What a one-shot read of a transcript's end gives a card: its last lines and the model it names.
#pragma once

#include "ZovirOrez/Session/ChatMessage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

struct TranscriptRows {
    /// The model the text names last; absent when no record names one.
    std::optional<std::string> model;
    /// At most `limit` lines, oldest first.
    std::vector<ChatMessage> rows;

    static constexpr std::size_t limit = 10;
};

/// The lines a read collects, each with its record's position in the text.
struct TranscriptRowCandidates {
    std::vector<std::pair<std::size_t, std::string>> user;
    std::vector<std::pair<std::size_t, std::string>> assistant;

    /// The last `TranscriptRows::limit` of each role, merged in record order, of which the last
    /// `TranscriptRows::limit`: a burst of prompts cannot push every reply off the card.
    std::vector<ChatMessage> rows() const;
};

} // namespace vidav
