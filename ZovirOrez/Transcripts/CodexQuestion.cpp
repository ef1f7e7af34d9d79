#include "ZovirOrez/Transcripts/CodexQuestion.h"

namespace vidav {

std::optional<std::string> CodexQuestion::displayText() const {
    if (header && !header->empty())
        return header;
    if (!question.empty())
        return question;
    return std::nullopt;
}

} // namespace vidav
