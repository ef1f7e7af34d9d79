// Cursor subagent conversations as "pluginSessionMode" shows them: folded into rows of their parent
// conversation's card ("merge"), withdrawn ("hide") or cards of their own ("separate"). A Cursor subagent
// keeps its transcript in its parent conversation's folder, which is how its card is told from a conversation
// of its own; a parent conversation without a card gets one made from its child. The channel holds no state
// of its own: the card work it shares with the other agents is `SubagentRows'`. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/HeldAsks.h"
#include "Vidav/Subsessions/SubagentRows.h"
#include "Vidav/Subsessions/SubsessionPass.h"
#include "Vidav/Transcripts/ParentRowSync.h"
#include "ZovirOrez/Support/Port.h"

#include <functional>
#include <set>
#include <string>

namespace vidav {

class CursorSubsessionChannel : public SubsessionPass {
public:
    struct Links {
        SubagentRows::Links rows;
        /// Whether an ask in either queue belongs to the card. The rows' chores give "pluginSessionMode":
        /// "merge", "hide" or "separate" (other texts do nothing).
        Port<const HeldAsks> asks;
        /// After a pass that folded a card: the other agents' rows catch up with their parents' records.
        Port<ParentRowSync> otherRows;
    };

    CursorSubsessionChannel(CardStore& store, Links links);
    CursorSubsessionChannel(const CursorSubsessionChannel&) = delete;
    CursorSubsessionChannel& operator=(const CursorSubsessionChannel&) = delete;

    /// "merge" folds Cursor subagent cards onto their parent conversation's card, "hide" withdraws them and
    /// empties the rows. True when a card was written or withdrawn.
    bool applyModeToKnownSessions();
    /// The mode applied to the known cards.
    bool runSubsessionPass() override { return applyModeToKnownSessions(); }
    /// Drops every Cursor card's rows; true when a card lost some.
    bool hideRows();
    /// Turns every Cursor row without a card into a card of its own; true when one was.
    bool separateRows();
    /// Records on the parent card that the child is closed (its id, and `candidateSessionId` when another).
    void promoteClosedIds(const std::string& parentKey, const std::string& childId,
                          const std::string& candidateSessionId);

private:
    /// A parent card made from its child: the child's facts, the parent conversation as its own session.
    void createParent(const std::string& parentKey, const std::string& target, const SessionSnapshot& child,
                      bool closed);

    CardStore& store_;
    Links links_;
    SubagentRows rows_;
};

} // namespace vidav
