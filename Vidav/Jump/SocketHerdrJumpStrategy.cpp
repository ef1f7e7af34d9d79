#include "Vidav/Jump/SocketHerdrJumpStrategy.h"

#include "ZovirOrez/Herdr/HerdrClient.h"
#include "ZovirOrez/Herdr/HerdrStrategy.h"

#include <memory>
#include <optional>

namespace vidav {

SocketHerdrJumpStrategy::SocketHerdrJumpStrategy(HerdrSocketSearch search, VidavClock clock)
    : search_(std::move(search)), cache_(HerdrRosterCache::defaultTTL, std::move(clock)) {}

HerdrJumpResult SocketHerdrJumpStrategy::resolve(const HerdrLookup& lookup) {
    const auto path = HerdrSocketDiscovery::resolve(lookup.environment, lookup.peerEnvironments,
                                                    search_.ambient(), search_.home(), search_.isUsable);
    std::optional<HerdrClient> client;
    if (path)
        if (auto transport = HerdrSocketTransport::make(*path, requestTimeout))
            client.emplace(std::make_shared<HerdrSocketTransport>(std::move(*transport)));
    const HerdrClient* reachable = client ? &*client : nullptr;
    if (lookup.daemonHostedCodex)
        return HerdrStrategy::resolveDaemonHostedCodex(reachable, &cache_, lookup.cardCWD, lookup.cardTitle);
    return HerdrStrategy::resolve(lookup.sessionID, lookup.environment, reachable, &cache_,
                                  lookup.liveSessionIDs, lookup.cardCWD, lookup.cardTitle,
                                  lookup.paneIsWitnessed);
}

} // namespace vidav
