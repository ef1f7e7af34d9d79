// herdr's roster as the Claude census and its carriers read it: herdr's own rows, the same rows in their
// order, and the rows joined to the cards. The herdr channel answers; the port lives here because its readers
// stand on this folder, and the herdr channel is built after them (it asks the carriers in turn), so each is
// bound to it once, where the state connects them.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Support/Port.h"

#include <map>
#include <string>
#include <vector>

namespace vidav {

class HerdrRosterRows : public virtual PortProvider {
public:
    virtual ~HerdrRosterRows() = default;
    /// herdr's own rows, as the last roster event set them.
    virtual const std::vector<HerdrWitnessAgent>& herdrRoster() const = 0;
    /// herdr's rows in their order.
    virtual std::vector<HerdrWitnessAgent> orderedRosterRows() const = 0;
    /// herdr's rows joined to the cards, by card.
    virtual std::map<std::string, HerdrWitnessAgent> rosterRowsBySession() const = 0;
};

} // namespace vidav
