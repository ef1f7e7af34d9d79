// The Codex command-line questions as a rollout's reader reaches them: whether they hold a session's
// question, and the rollout's question events handed to them. The Codex pieces answer, with nothing held and
// nothing taken while no question controller runs.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Transcripts/CodexQuestion.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

class RolloutQuestions : public virtual PortProvider {
public:
    virtual ~RolloutQuestions() = default;
    virtual bool ownsQuestionSession(const std::string& sessionId) = 0;
    virtual void receiveRolloutQuestionEvents(const std::vector<CodexQuestionLifecycleEvent>& events,
                                              const std::string& sessionId, bool isBackfill,
                                              const std::optional<std::string>& legacyCallId) = 0;
};

} // namespace vidav
