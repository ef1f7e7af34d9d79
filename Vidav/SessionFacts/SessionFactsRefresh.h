// Re-reads a card's git facts and provider title after events. Stand-in: reads nothing until session facts
// arrive.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class SessionFactsRefresh {
public:
    virtual ~SessionFactsRefresh() = default;
    virtual void maybeRefreshGitBranch(const std::string& sessionId,
                                       const std::optional<std::string>& cwdBefore,
                                       const std::string& normalizedEventName) {
        (void)sessionId;
        (void)cwdBefore;
        (void)normalizedEventName;
    }
    virtual void refreshProviderTitle(const std::string& sessionId,
                                      const std::optional<std::string>& providerSessionId, bool readNow) {
        (void)sessionId;
        (void)providerSessionId;
        (void)readNow;
    }

    /// The open list came on screen: probes the git facts of a few sessions, at most every 5 s, and returns
    /// the sessions chosen. Stand-in: counts the calls and probes nothing.
    virtual std::vector<std::string> refreshGitFactsOnPanelExpand(TimePoint now) {
        (void)now;
        ++panelExpandRefreshes_;
        return {};
    }
    std::size_t panelExpandRefreshes() const { return panelExpandRefreshes_; }

private:
    std::size_t panelExpandRefreshes_ = 0;
};

} // namespace vidav
