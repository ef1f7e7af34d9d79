// The user's arrangement of the panel, as the fold reads it: the pins, the order of the groups and of the
// cards, the homes the user gave cards, and the key a card's pin and home are kept under. The state answers;
// the arrangement is its own.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelCardHomes.h"
#include "ZovirOrez/SessionList/PanelCardOrder.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"
#include "ZovirOrez/SessionList/PanelPins.h"
#include "ZovirOrez/Support/Port.h"

#include <string>

namespace vidav {

class UserArrangement : public virtual PortProvider {
public:
    virtual ~UserArrangement() = default;
    /// The key the user's pins and homes name the card by.
    virtual std::string pinKey(const std::string& sessionId, const SessionSnapshot& session) const = 0;
    virtual const PanelPins& panelPins() const = 0;
    virtual const PanelGroupOrder& panelGroupOrder() const = 0;
    virtual const PanelCardOrder& panelCardOrder() const = 0;
    virtual const PanelCardHomes& panelCardHomes() const = 0;
};

} // namespace vidav
