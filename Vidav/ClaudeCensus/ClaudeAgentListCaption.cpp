#include "Vidav/ClaudeCensus/ClaudeAgentListCaption.h"

namespace vidav::ClaudeAgentListCaption {

bool shows(const SessionSnapshot& session) {
    return session.status == AgentActivity::needsInput &&
           session.claudeAgentListActivity == ClaudeAgentList::Activity::waiting &&
           session.openPrompts.empty() && !session.holdsUnseenFailure();
}

} // namespace vidav::ClaudeAgentListCaption
