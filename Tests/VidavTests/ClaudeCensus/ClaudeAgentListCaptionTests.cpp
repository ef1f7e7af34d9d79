#include "Vidav/ClaudeCensus/ClaudeAgentListCaption.h"

#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vidav {
namespace {

TEST(ClaudeAgentListCaption, ShowsOnlyForAListedWaitWithNothingElseToShow) {
    struct Case {
        const char* name;
        std::function<void(SessionSnapshot&)> change;
        bool shows;
    };
    const std::vector<Case> cases{
        {"waiting by the list", [](SessionSnapshot&) {}, true},
        {"working", [](SessionSnapshot& card) { card.status = AgentActivity::working; }, false},
        {"listed idle",
         [](SessionSnapshot& card) { card.claudeAgentListActivity = ClaudeAgentList::Activity::idle; },
         false},
        {"listed unknown",
         [](SessionSnapshot& card) { card.claudeAgentListActivity = ClaudeAgentList::Activity::unknown; },
         false},
        {"an open question", [](SessionSnapshot& card) { card.openPrompts.push_back(OpenPrompt{"q1"}); },
         false},
        {"an unseen failure", [](SessionSnapshot& card) { card.failure = FailureInfo{"boom"}; }, false},
        {"a seen failure",
         [](SessionSnapshot& card) {
             card.failure = FailureInfo{"boom"};
             card.failureAcknowledged = true;
         },
         true},
    };
    for (const Case& c : cases) {
        const VidavClock clock{[] { return TimePoint{}; }};
        SessionSnapshot card(std::nullopt, clock);
        card.claudeAgentListOnly = true;
        card.status = AgentActivity::needsInput;
        card.claudeAgentListActivity = ClaudeAgentList::Activity::waiting;
        c.change(card);
        EXPECT_EQ(ClaudeAgentListCaption::shows(card), c.shows) << c.name;
    }
}

} // namespace
} // namespace vidav
