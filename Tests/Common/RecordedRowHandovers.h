// The subagent rows' handovers as lines of a record: a fixture that stands for the rows' other links too
// keeps their calls in the same `calls`, so one list shows the order of all of them.
#pragma once

#include "Vidav/Subsessions/RowHandovers.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {

struct RecordedRowHandovers : RowHandovers {
    /// Every call, in order.
    std::vector<std::string> calls;
    /// What a carry of held asks answers.
    bool asksMove = true;

    bool carryHeldAsksBeforeWithdrawal(const std::string& from, const std::optional<std::string>& to,
                                       const std::optional<std::string>& agentId) override {
        calls.push_back("carry " + from + " to " + to.value_or("nowhere") + " as " + agentId.value_or("-"));
        return asksMove;
    }
    void transferUnseenFailure(const std::string& from, const std::string& to) override {
        calls.push_back("failure " + from + " to " + to);
    }
    void acknowledgeFailureBeforeHiding(const std::string& key) override { calls.push_back("seen " + key); }
    void setActiveSessionId(std::optional<std::string> key) override { calls.push_back("focus " + *key); }
};

} // namespace vidav::testing
