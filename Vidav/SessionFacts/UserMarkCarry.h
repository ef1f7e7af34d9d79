// What the restore asks when a restored card replaces another (an app thread's card folded into its thread's
// card): the user's marks go with it. The merge of found sessions answers, as it does for a find that
// replaces a card.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Port.h"

#include <string>

namespace vidav {

class UserMarkCarry : public virtual PortProvider {
public:
    virtual ~UserMarkCarry() = default;
    /// Gives the card under `to` the user's marks of the card it replaces; each mark only when the card
    /// lacks it.
    virtual void carryUserMarks(const SessionSnapshot& old, const std::string& to) = 0;
};

} // namespace vidav
