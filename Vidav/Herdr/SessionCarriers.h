// The census's carriers as herdr's names and joins ask for them: the cards that carry a session, and the one
// live carrier among them. The census carriers answer.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <optional>
#include <set>
#include <string>

namespace vidav {

class SessionCarriers : public virtual PortProvider {
public:
    virtual ~SessionCarriers() = default;
    virtual std::set<std::string> carrierKeys(const std::string& sessionID) const = 0;
    virtual std::optional<std::string> liveCarrier(const std::set<std::string>& keys,
                                                   const std::string& sessionID) const = 0;
};

} // namespace vidav
