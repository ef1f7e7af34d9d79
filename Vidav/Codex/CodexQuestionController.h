// What the question plate reads of the Codex command-line question controller: whether a prompt can be
// answered from the panel, and how the answer's delivery stands.
#pragma once

#include <set>
#include <string>

namespace vidav {

class CodexQuestionController {
public:
    virtual ~CodexQuestionController() = default;
    virtual bool isInteractive(const std::string& promptId) const = 0;
    /// Prompts whose answer is being written, or was written and waits for Codex's resolution.
    virtual const std::set<std::string>& submittingPromptIds() const = 0;
    /// Prompts whose answer may or may not have reached Codex.
    virtual const std::set<std::string>& deliveryUncertainPromptIds() const = 0;
};

} // namespace vidav
