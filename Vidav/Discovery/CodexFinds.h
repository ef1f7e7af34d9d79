// What the merge of found sessions asks the Codex channels of a find: whether the catalogue's archive holds
// it back (the desktop app's threads answer), and where a subagent thread goes instead of a card of its own
// (the Codex subagent channel answers).
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Support/Port.h"

#include <optional>
#include <set>
#include <string>

namespace vidav {

class CatalogueArchive : public virtual PortProvider {
public:
    virtual ~CatalogueArchive() = default;
    /// Whether the Codex catalogue's archive holds the find back while `rootsAtWork` are found.
    virtual bool archiveHoldsBack(const DiscoveredSession& find,
                                  const std::set<std::string>& rootsAtWork) = 0;
};

class SubagentFinds : public virtual PortProvider {
public:
    virtual ~SubagentFinds() = default;
    /// The card a Codex parent thread's subagents fold into, if any.
    virtual std::optional<std::string> discoveredFoldTarget(const std::string& parentThread) = 0;
    /// Routes a subagent find to its parent as the session mode says; true when it was.
    virtual bool routeDiscovered(const DiscoveredSession& find) = 0;
};

} // namespace vidav
