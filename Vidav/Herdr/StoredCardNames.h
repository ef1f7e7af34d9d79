// The stored card names as herdr's name inputs read them: the records (the app cards' names moved under their
// keys) and which card claims which stored name. The card name channel answers; it renames herdr's tabs, so
// it is built after the herdr channel, and the herdr channel is bound to it once, where the state connects
// the two.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/Port.h"

#include <map>
#include <string>
#include <vector>

namespace vidav {

class StoredCardNames : public virtual PortProvider {
public:
    virtual ~StoredCardNames() = default;
    /// The stored names, an app card's moved from its id to its key first.
    virtual SessionNameStore::Records namesMigratingAppCards(SettingsBackend& defaults) const = 0;
    /// Every card that may hold a stored name, with the herdr row joined to it.
    virtual std::vector<SessionNameClaimant>
    claimants(const std::map<std::string, HerdrWitnessAgent>& rows) const = 0;
};

} // namespace vidav
