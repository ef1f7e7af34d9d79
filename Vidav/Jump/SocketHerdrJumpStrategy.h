// The herdr route's inside: finds the socket of the card's herdr server (its own environment, its peers',
// ours, the conventional places), asks herdr through a client with the jump's short time-out, and lets the
// core strategy decide which pane is the card's and focus it. One roster cache serves every jump of the
// process, so a quick second jump focuses with one request.
#pragma once

#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/Herdr/HerdrRosterCache.h"
#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <functional>
#include <string>

namespace vidav {

/// Where the herdr route looks for a socket besides the cards' environments: by default this process's
/// environment, the current home and this user's sockets; tests give their own.
struct HerdrSocketSearch {
    std::function<EnvironmentVariables()> ambient = [] { return processEnvironment(); };
    std::function<std::string()> home = [] { return VidavHome::current().path; };
    HerdrSocketDiscovery::SocketPredicate isUsable;
};

class SocketHerdrJumpStrategy final : public HerdrJumpStrategy {
public:
    /// How long each request to herdr may take: a jump waits for it.
    static constexpr double requestTimeout = 0.6;

    explicit SocketHerdrJumpStrategy(HerdrSocketSearch search = {}, VidavClock clock = VidavClock::system());

    HerdrJumpResult resolve(const HerdrLookup& lookup) override;

    HerdrRosterCache& cache() { return cache_; }

private:
    HerdrSocketSearch search_;
    HerdrRosterCache cache_;
};

} // namespace vidav
