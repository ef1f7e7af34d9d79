// Whether a card offers a jump. Stand-in: a card known only from Claude's agent list can be jumped to when
// the list names a terminal or a desktop host for it.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

namespace vidav::NativeListJump {

/// True without a card and for every card not known only from the agent list.
inline bool canJumpFromNativeListCard(const SessionSnapshot* card) {
    if (card == nullptr || !card->claudeAgentListOnly)
        return true;
    return card->claudeAgentListTerminal.has_value() || card->claudeAgentListDesktopHost.has_value();
}

} // namespace vidav::NativeListJump
