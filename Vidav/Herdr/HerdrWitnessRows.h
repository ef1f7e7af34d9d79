// herdr's witness as the proof of restored Codex cards and the cleanup sweep read it: whether it is usable,
// and its roster rows joined to the cards. The herdr channel answers; the port lives here because both
// readers stand on this folder.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Support/Port.h"

#include <map>
#include <optional>
#include <string>

namespace vidav {

class HerdrWitnessRows : public virtual PortProvider {
public:
    using RowsBySession = std::map<std::string, HerdrWitnessAgent>;

    virtual ~HerdrWitnessRows() = default;
    /// Absent until the witness first said.
    virtual std::optional<bool> herdrWitnessUsable() const = 0;
    /// herdr's rows joined to the cards, by card.
    virtual RowsBySession rosterRowsBySession() const = 0;
};

} // namespace vidav
