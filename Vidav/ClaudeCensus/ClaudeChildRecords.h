// The Claude child rules as the `codex exec` children reach them: the process facts every child rule reads,
// the orphan records, whether a card waits on the user, the one card of a Claude parent session and the fold
// of a child's own card. The Claude child channel answers; it asks the exec children in turn, so they are
// built first and bound to it once, where the state connects the two.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Support/Port.h"

#include <optional>
#include <string>

namespace vidav {

class ClaudeChildRecords : public virtual PortProvider {
public:
    virtual ~ClaudeChildRecords() = default;
    virtual const ClaudeChildLink::ProcessFacts& processFacts() const = 0;
    /// The card is recorded as an orphan child task.
    virtual bool isOrphan(const std::string& key) const = 0;
    /// Records the card as an orphan of the parent session; an absent parent removes the record.
    virtual void markOrphan(const std::string& key, const std::optional<std::string>& parentSessionID) = 0;
    virtual bool cardIsAsking(const std::string& key) const = 0;
    /// The one card that stands for a Claude parent session running as `process`.
    virtual std::optional<std::string>
    claudeParentCard(const std::string& sessionID,
                     const ClaudeChildLink::ProcessGeneration& process) const = 0;
    /// Withdraws the child's own card onto its parent's.
    virtual void foldChildCard(const std::string& childId, const std::string& parentKey,
                               const std::string& agentType) = 0;
};

} // namespace vidav
