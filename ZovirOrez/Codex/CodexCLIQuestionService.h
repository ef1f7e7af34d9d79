// What the owner of command-line questions uses of the question coordinator.
#pragma once

#include "ZovirOrez/Codex/CodexCLIQuestionEvent.h"
#include "ZovirOrez/Codex/CodexCLIWriteOutcome.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vidav {

class CodexCLIQuestionService {
public:
    virtual ~CodexCLIQuestionService() = default;

    /// Set once by the owner after creating the service, cleared before letting it go.
    std::function<void(const CodexCLIQuestionEvent&)> onEvent;

    /// Connects or reconnects unless connected.
    virtual void checkConnection() = 0;
    /// A transcript shows that `threadID` waits on the question of `callID`: make its questions reachable.
    virtual void observePendingQuestion(const std::string& threadID, const std::string& callID) = 0;
    /// Answers by item id; `completion` runs exactly once.
    virtual void submit(const std::map<std::string, std::vector<std::string>>& answers,
                        const CodexCLIRequestIdentity& identity,
                        std::function<void(CodexCLIWriteOutcome)> completion) = 0;
    /// The panel stopped presenting this question.
    virtual void abandonPresentation(const CodexCLIRequestIdentity& identity) = 0;
    /// Drops the connection and every question.
    virtual void disconnect() = 0;
};

} // namespace vidav
