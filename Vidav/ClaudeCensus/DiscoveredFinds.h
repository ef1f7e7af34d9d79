// What session discovery asks of the census and of the child rules about each find: the census carrier a
// discovered Claude transcript belongs to, and whether the find is a folded child that must not get a card.
// The census carriers, the Claude child channel and the `codex exec` child channel answer; the ports live
// here because discovery and the Codex side stand on this folder.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Support/Port.h"

#include <optional>
#include <string>

namespace vidav {

/// The census's carriers of discovered transcripts.
class CensusDiscoveredKeys : public virtual PortProvider {
public:
    virtual ~CensusDiscoveredKeys() = default;
    /// The census carrier the transcript belongs to; absent when none or several.
    virtual std::optional<std::string> discoveredKey(const DiscoveredSession& session) const = 0;
};

/// A kind of child that folds onto its parent's card.
class DiscoveredFolds : public virtual PortProvider {
public:
    virtual ~DiscoveredFolds() = default;
    virtual bool discoveredChildFolds(const DiscoveredSession& session) = 0;
};

} // namespace vidav
