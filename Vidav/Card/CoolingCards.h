// The cards that cool down after an answer, as the panel's fold reads them: frozen as they were, with a count
// that moves whenever they change. The resolution centre keeps them; the port lives here, beside it, because
// the fold's side stands on this folder.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Port.h"

#include <cstdint>

namespace vidav {

class CoolingCards : public virtual PortProvider {
public:
    virtual ~CoolingCards() = default;
    /// The frozen snapshot of every cooling card.
    virtual SessionMap coolingSnapshots() const = 0;
    /// Moves with every admission and removal.
    virtual std::uint64_t rowsGeneration() const = 0;
};

} // namespace vidav
