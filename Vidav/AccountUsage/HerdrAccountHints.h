// herdr's account hint per card, as the account tags read it: a card in a herdr pane that names an account
// shows that one. The herdr channel keeps the hints.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <map>
#include <string>

namespace vidav {

class HerdrAccountHints : public virtual PortProvider {
public:
    virtual ~HerdrAccountHints() = default;
    /// Card key to a lower-cased address.
    virtual const std::map<std::string, std::string>& sessionHerdrAccounts() const = 0;
};

} // namespace vidav
