// One conversation line shown on a card.
#pragma once

#include "ZovirOrez/Support/UUID.h"

#include <string>
#include <utility>

namespace vidav {

/// Each line gets its own id, so two lines with the same text are still two lines.
struct ChatMessage {
    std::string id;
    bool isUser = false; ///< the human's line, not the agent's
    std::string text;

    ChatMessage(bool isUser, std::string text)
        : id(makeUUIDString()), isUser(isUser), text(std::move(text)) {}

    bool operator==(const ChatMessage&) const = default;
};

} // namespace vidav
