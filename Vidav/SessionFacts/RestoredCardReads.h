// The reads a restored card queues, each of another channel: its returning evidence, the agent's own title,
// the git facts of its folder and its account. The returning channel, the title and git channels beside it
// and the account tags answer.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <optional>
#include <string>

namespace vidav {

/// The returning evidence of a card's transcript.
class ReturningReads : public virtual PortProvider {
public:
    virtual ~ReturningReads() = default;
    /// Read on the returning channel's queue, landing on the main thread.
    virtual void queue(const std::string& sessionId) = 0;
};

/// The agent's own title of a card.
class TitleReads : public virtual PortProvider {
public:
    virtual ~TitleReads() = default;
    /// Read at once when `readNow`, else queued; `providerSessionId` settles the card's provider id first.
    virtual void refresh(const std::string& key, const std::optional<std::string>& providerSessionId,
                         bool readNow) = 0;
};

/// The git facts of a card's folder.
class GitProbes : public virtual PortProvider {
public:
    virtual ~GitProbes() = default;
    /// Probes the folder when it became known or changed, or as `normalizedEventName` asks.
    virtual void maybeRefresh(const std::string& sessionId, const std::optional<std::string>& cwdBefore,
                              const std::string& normalizedEventName) = 0;
};

/// The account a card runs under.
class AccountResolution : public virtual PortProvider {
public:
    virtual ~AccountResolution() = default;
    virtual void maybeResolveAccount(const std::string& sessionId) = 0;
};

} // namespace vidav
