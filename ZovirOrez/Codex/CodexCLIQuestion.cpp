#include "ZovirOrez/Codex/CodexCLIQuestion.h"

#include "ZovirOrez/Transcripts/JSONLTailer.h"

namespace vidav {

std::optional<std::string> CodexCLIQuestionItem::displayHeadline() const {
    return JSONLTailer::sanitizedCodexText(question, 120);
}

} // namespace vidav
