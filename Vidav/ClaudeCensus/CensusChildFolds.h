// What the census asks of the Claude child rules while it joins a list: the folds and orphan marks as they
// stand, the session registry and spares of a pass, the verdict on each parked job, and the pass's end. The
// child channel answers.
#pragma once

#include "Vidav/ClaudeCensus/ClaudeChildFolds.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class CensusChildFolds : public virtual PortProvider {
public:
    using Registry = std::optional<std::vector<ClaudeChildLink::RegistryEntry>>;

    virtual ~CensusChildFolds() = default;
    /// The Claude child folds and orphan marks as they stand.
    virtual const ClaudeChildStores& stores() const = 0;
    /// The session registry a fold pass over the list needs.
    virtual Registry passRegistry(const ClaudeAgentList::Snapshot& snapshot,
                                  const std::string& profile) const = 0;
    /// The pids of the list's background rows that are spares nobody has claimed.
    virtual std::set<std::int32_t> unclaimedSparePids(const ClaudeAgentList::Snapshot& snapshot,
                                                      const std::string& profile,
                                                      const Registry& registry) const = 0;
    /// The child rules' verdict on one record of the pass.
    virtual ClaudeParkedJobVerdict parkedJobVerdict(const ClaudeAgentList::Record& record,
                                                    const std::string& profile,
                                                    const std::vector<std::string>& existing,
                                                    ClaudeChildFoldPass& pass) = 0;
    /// Records the card as an orphan child task of the parent session; an absent parent removes it.
    virtual void markOrphan(const std::string& key, const std::optional<std::string>& parentSessionID) = 0;
    /// Ends a fold pass: its folds replace those of its profile.
    virtual void finishFoldPass(const ClaudeChildFoldPass& pass, TimePoint now) = 0;
    /// Ends the folds of a profile (of all of them, with the orphan marks, when absent).
    virtual void withdrawFolds(const std::optional<std::string>& profile) = 0;
};

} // namespace vidav
